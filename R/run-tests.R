# Runs the R reader's tests on its sources in place, from the top of the
# checkout: Rscript R/run-tests.R. Ends with status 1 when a test fails or
# none ran; $PADDY names the program the tests run (default
# build/release/paddy).
source("R/load.R")
suppressPackageStartupMessages(library(testthat))
results <- as.data.frame(test_dir("R/paddy/tests/testthat", reporter = "summary",
                                  stop_on_failure = FALSE, load_package = "none"))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$nb) - sum(results$failed) - sum(results$skipped)
skipped <- sum(results$skipped)
cat(sprintf("R: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0 || passed == 0) 1 else 0)
