# The package installs with R CMD INSTALL and reads, installed, as it does
# from its sources in place.

test_that("the package installs into a library and reads the outputs there", {
  skip_without_checkout()
  library <- tempfile("library-")
  dir.create(library)
  r <- file.path(R.home("bin"), "R")
  log <- tempfile()
  status <- system2(r, c("CMD", "INSTALL", paste0("--library=", shQuote(library)), shQuote(in_root("R", "paddy"))),
                    stdout = log, stderr = log)
  expect_identical(status, 0L, label = paste(readLines(log), collapse = "\n"))
  growth <- in_root("tests", "cases", "chain-public", "expected-GROWTH.OUT")
  out <- tempfile(fileext = ".rds")
  script <- sprintf("library(paddy, lib.loc = %s); saveRDS(list(read_output(%s), names(read_run(%s))), %s)",
                    deparse(library), deparse(growth), deparse(dirname(growth)), deparse(out))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(script)), stdout = log, stderr = log)
  expect_identical(status, 0L, label = paste(readLines(log), collapse = "\n"))
  installed <- readRDS(out)
  expect_identical(installed[[1]], read_output(growth))
  expect_identical(installed[[2]], names(read_run(dirname(growth))))
})
