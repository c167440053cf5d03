# When rstantools is installed, its generics log_lik(), posterior_predict(),
# posterior_interval() and prior_summary() are the package's: the bindings are replaced before
# the namespace exports them, and the methods for fits are registered with
# rstantools, so that attaching both packages masks nothing (the two names
# are the same function) and either package's generic finds the methods.
.onLoad <- function(libname, pkgname) {
  if (requireNamespace("rstantools", quietly = TRUE)) {
    adopt_generics(asNamespace(pkgname), "rstantools",
                   c("log_lik", "posterior_predict", "posterior_interval", "prior_summary"))
  }
}

adopt_generics <- function(ns, package, generics) {
  for (generic in generics) {
    assign(generic, getExportedValue(package, generic), envir = ns)
    registerS3method(generic, "scattershape_fit",
                     get(paste0(generic, ".scattershape_fit"), envir = ns),
                     envir = asNamespace(package))
  }
}
