# Builds the vignettes with the installed package and installs them into
# that package, as R CMD build and R CMD INSTALL of a tarball would: the
# HTML, the R code and the sources go to inst/doc, the index to
# build/vignette.rds (so that every later install from the source folder
# carries them), and both into the installed copy, whose vignette index is
# written as R CMD INSTALL writes it. A vignette is rebuilt only when its
# source is newer than its HTML, or the HTML is missing.
# Usage: Rscript scripts/build-vignettes.R <library>
library_path <- commandArgs(trailingOnly = TRUE)[1]
installed <- file.path(library_path, "scattershape")
stopifnot(dir.exists(installed))
sources <- list.files("vignettes", pattern = "[.]Rmd$", full.names = TRUE)
outputs <- file.path("inst", "doc", sub("[.]Rmd$", ".html", basename(sources)))
stale <- !file.exists(outputs) | file.mtime(sources) > file.mtime(outputs)
dir.create(file.path("inst", "doc"), recursive = TRUE, showWarnings = FALSE)
dir.create("build", showWarnings = FALSE)
if (any(stale)) {
  .libPaths(c(library_path, .libPaths()))
  work <- tempfile("vignettes")
  dir.create(work)
  for (source in sources[stale]) {
    file.copy(source, work)
    input <- file.path(work, basename(source))
    cat("building", source, "\n")
    rmarkdown::render(input, quiet = TRUE, envir = new.env(parent = globalenv()))
    # The R code is a convenience; a vignette that knitr cannot tangle has none.
    tryCatch(knitr::purl(input, output = sub("[.]Rmd$", ".R", input), quiet = TRUE),
             error = function(e) message("no R code for ", source, ": ", conditionMessage(e)))
    outputs <- file.path(work, paste0(sub("[.]Rmd$", "", basename(source)), c(".html", ".R")))
    file.copy(outputs[file.exists(outputs)], file.path("inst", "doc"), overwrite = TRUE)
    file.copy(source, file.path("inst", "doc"), overwrite = TRUE)
  }
}
index <- tools:::.build_vignette_index(tools::pkgVignettes(dir = ".", subdirs = file.path("inst", "doc"),
                                                          output = TRUE, source = TRUE))
saveRDS(index, file.path("build", "vignette.rds"))
dir.create(file.path(installed, "doc"), showWarnings = FALSE)
invisible(file.copy(list.files(file.path("inst", "doc"), full.names = TRUE), file.path(installed, "doc"),
          overwrite = TRUE))
unlink(file.path(installed, "doc", "index.html"))
tools:::.install_package_vignettes3(".", installed)
