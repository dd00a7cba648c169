# The layout texts: where each item of a record stands, malformed layouts,
# and the data file of layouts, which must be the Python reader's.

test_that("layout texts give the columns of their fields", {
  layout_fields <- internal("layout_fields")
  spans <- function(text) {
    f <- layout_fields(text)
    paste(f$start, f$width, f$kind, sep = ":")
  }
  cases <- list(
    list("2(1X,I5),1X,F5.1", c("2:5:I", "8:5:I", "14:5:F")),
    list("I3,I3,1X,3(I1),1X,A2", c("1:3:I", "4:3:I", "8:1:I", "9:1:I", "10:1:I", "12:2:A")),
    list("F5.0,'|',F5.3", c("1:5:F", "7:5:F")),
    list("5X,A,T38,F10.4", c("6:32:A", "38:10:F")), # a text at its own length reaches the next T
    list("2(1X,2(I2,'ab'))", c("2:2:I", "6:2:I", "11:2:I", "15:2:I")),
    list("1X,E12.4,/,I6", c("2:12:E", "1:6:I"))
  )
  for (case in cases) expect_identical(spans(case[[1]]), case[[2]], label = case[[1]])
  # What a record holds besides its values: blanks, literals, the skip of a T.
  items <- internal("layout_items")("5X,'Soil H20 (',A5,') on day ',I6,T38,F10.4")
  expect_identical(paste(items$kind, items$start, items$width),
                   c("blank 1 5", "literal 6 10", "A 16 5", "literal 21 9", "I 30 6", "blank 36 2", "F 38 10"))
  # A record stops after its last value.
  template <- internal("record_template")("2(1X,I5),'|',F5.1", 2)
  expect_identical(max(template$end), 12L)
})

test_that("malformed layouts are refused", {
  for (text in c("2(1X,I5", "I5)", "1X,Q5", "F", "'open")) {
    expect_error(internal("layout_items")(text), label = text)
  }
})

test_that("the data file of layouts is the one written from the Python reader's", {
  skip_without_checkout()
  err <- tempfile()
  status <- system2(PYTHON, c(shQuote(in_root("R", "make-formats.py")), "--check"), stdout = FALSE, stderr = err)
  expect_identical(status, 0L, label = paste(readLines(err), collapse = "\n"))
})
