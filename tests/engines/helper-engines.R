# The engine tests need the daemons of scripts/slurm-start.sh and
# scripts/postgres-start.sh; `make engines` starts them and says so.
skip_unless_engines <- function() {
  if (!identical(Sys.getenv("SCATTERSHAPE_ENGINES"), "1")) {
    skip("the engines are not up (make engines starts them)")
  }
}

# Runs one of the package's engine scripts, as the article shows it, and
# returns what it left.
run_engine_script <- function(name) {
  env <- new.env(parent = globalenv())
  sys.source(system.file("engines", name, package = "scattershape", mustWork = TRUE), envir = env)
  env
}
