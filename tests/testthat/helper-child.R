# Running R code in a fresh child process, for behaviour that must not touch
# the test runner (gctorture, interrupts, memory limits).

rscript <- function() file.path(R.home("bin"), "Rscript")

# Runs a script from tests/testthat/children with arguments; returns its
# output lines (stdout and stderr).
run_child <- function(script, args = character(), timeout = 300, prefix = "") {
  path <- shQuote(test_path("children", script))
  command <- paste(prefix, shQuote(rscript()), path, paste(shQuote(args), collapse = " "))
  suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE,
                           timeout = timeout))
}

# The value of "KEY=value" lines in a child's output.
child_value <- function(output, key) {
  line <- grep(paste0("^", key, "="), output, value = TRUE)
  if (length(line) == 0) return(NA_character_)
  sub(paste0("^", key, "="), "", line[length(line)])
}

under_sanitizer <- function() grepl("asan", Sys.getenv("LD_PRELOAD"))

# Resident and virtual memory of this process in MB (Linux).
process_memory_mb <- function() {
  status <- readLines("/proc/self/status")
  kb <- function(key) as.numeric(gsub("[^0-9]", "", grep(paste0("^", key, ":"), status, value = TRUE)))
  c(rss = kb("VmRSS") / 1024, size = kb("VmSize") / 1024)
}
