library(testthat)
library(paddy)

test_check("paddy")
