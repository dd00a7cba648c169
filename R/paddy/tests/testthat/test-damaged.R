# Damaged files never read as shifted or missing values: each damage stops
# the reading with a paddy_format_error that names the file, the line and
# the first column that does not fit. Files that are no regular file, or too
# large, are refused before they are read.

write_latin1 <- function(path, lines, end = "\n") {
  writeBin(charToRaw(paste0(paste(iconv(lines, "UTF-8", "latin1"), collapse = end), end)), path)
  path
}

# The lines of a case's expected file with an edit made, written under the
# file's own name (without "expected-") in a fresh directory.
damaged <- function(case, file, edit) {
  lines <- file_lines(in_root("tests", "cases", case, paste0("expected-", file)))
  dir <- tempfile("damaged-")
  dir.create(dir)
  write_latin1(file.path(dir, file), edit(lines))
}

replace_columns <- function(line, first, text) {
  paste0(substr(line, 1L, first - 1L), text, substring(line, first + nchar(text)))
}
at_line <- function(n, f) function(lines) {
  lines[n] <- f(lines[n])
  lines
}
put <- function(n, first, text) at_line(n, function(l) replace_columns(l, first, text))
drop_char <- function(n, col) at_line(n, function(l) paste0(substr(l, 1L, col - 1L), substring(l, col + 1L)))
add_char <- function(n, col, ch) at_line(n, function(l) paste0(substr(l, 1L, col - 1L), ch, substring(l, col)))
insert_line <- function(n, text) function(lines) append(lines, text, after = n - 1L)

expect_damage <- function(path, line, column, pattern, label) {
  err <- tryCatch({
    read_output(path)
    NULL
  }, paddy_format_error = function(e) e)
  testthat::expect_s3_class(err, "paddy_format_error")
  if (is.null(err)) return(invisible())
  testthat::expect_identical(c(err$line, err$column), as.integer(c(line, column)), label = paste(label, conditionMessage(err)))
  testthat::expect_true(startsWith(conditionMessage(err), paste0(path, ", line ", line, ", column")), label = label)
  testthat::expect_match(conditionMessage(err), pattern, label = label)
}

# Line 4 of the growth file is its "@" line; records start on line 5:
# " 98187     1   5.0     1  0.17    92 ..." (DATE 2-6, CDAY 8-12, L#SD 14-18,
# GSTD 20-24, LAID 26-30, LWAD 32-36).
GROWTH_DAMAGE <- list(
  list("a character removed", drop_char(6, 28), 6, 26, "LAID holds \" 017 \", not a number with 2 decimals"),
  list("a character added in a field", add_char(6, 27, "1"), 6, 26, "LAID holds \" 10.1\""),
  list("a character added between fields", add_char(6, 31, "1"), 6, 31, "where a blank belongs: the fields are shifted"),
  list("a blank added at the end", at_line(6, function(l) paste0(l, " ")), 6, 211, "longer than its layout"),
  list("the record cut short", at_line(6, function(l) substr(l, 1L, 100L)), 6, 101,
       "ends at column 100, before the end of its layout \\(the GROWTH.OUT record at full width, 210 columns\\)"),
  list("a letter in a real", put(6, 26, " x.17"), 6, 26, "LAID holds \" x.17\""),
  list("a fraction in an integer", put(6, 8, "  1.5"), 6, 8,
       "CDAY holds \"  1.5\", not an integer \\(the GROWTH.OUT record at full width, 210 columns\\)"),
  list("a real with other decimals", put(6, 26, "0.170"), 6, 26, "LAID holds \"0.170\""),
  list("a blank field", put(6, 8, "     "), 6, 8, "CDAY holds"),
  list("a tab between fields", put(6, 13, "\t"), 6, 13, "where a blank belongs"),
  list("day 400", put(6, 2, "98400"), 6, 2, "DATE 98400 is no date"),
  list("a missing date", put(6, 2, "  -99"), 6, 2, "DATE is missing"),
  list("an unknown \"@\" line", put(4, 1, "@DATE   CDAY  XXXX"), 4, 15, "that no output file of Paddy has"),
  list("a reordered \"@\" line", put(4, 20, "LAID  GSTD"), 4, 20, "not that of GROWTH.OUT at full width"),
  list("full records under a short \"@\" line", at_line(4, function(l) substr(l, 1L, 80L)), 5, 79,
       "longer than its layout \\(the GROWTH.OUT record at short width, 78 columns\\)"),
  list("a comment between records", insert_line(6, "! a note"), 6, 1, "no \"@\" line follows"),
  list("a record before the \"@\" line", insert_line(1, " 98186     0   4.0"), 1, 1, "neither a record"),
  list("an asterisk for the first blank", put(6, 1, "*"), 6, 1, "no run header"),
  list("a run header's text damaged", function(lines) {
    append(lines, c("", "*RUN   2        : X", " MODEL          : X", " 98186  0"), after = length(lines) - 1L)
  }, 61, 1, "neither a record")
)

test_that("damaged daily records and headers are errors naming line and column", {
  skip_without_checkout()
  for (case in GROWTH_DAMAGE) {
    path <- damaged("flood-constant-overflow", "GROWTH.OUT", case[[2]])
    expect_damage(path, case[[3]], case[[4]], case[[5]], case[[1]])
  }
})

test_that("another kind of daily file, a literal of the layout, and bytes that are no text", {
  skip_without_checkout()
  growth <- file_lines(in_root("tests", "cases", "flood-constant-overflow", "expected-GROWTH.OUT"))
  water <- function(lines) c(lines, file_lines(in_root("tests", "cases", "flood-constant-overflow", "expected-WATER.OUT")))
  expect_damage(damaged("flood-constant-overflow", "GROWTH.OUT", water), length(growth) + 4L, 1L,
                "another kind of file \\(WATER.OUT\\)", "a WATER.OUT block after a GROWTH.OUT one")
  # PHOSPHOR.OUT: "|" in column 127 before the labile P of the layers.
  expect_damage(damaged("phos-public", "PHOSPHOR.OUT", put(7, 127, " ")), 7, 127, "where \"\\|\" belongs", "a bar replaced")
  path <- damaged("flood-constant-overflow", "GROWTH.OUT", identity)
  bytes <- readBin(path, "raw", file.size(path))
  bytes[which(bytes == as.raw(10))[5] + 40L] <- as.raw(0)
  writeBin(bytes, path)
  expect_damage(path, 6, 40, "NUL byte", "a NUL byte")
})

test_that("damaged summary, water balance and nitrogen balance lines", {
  skip_without_checkout()
  cases <- list(
    # Line 4 the code line (DWAP, its 12th code, in columns 74-77), line 5 the
    # record: RP 1-3, TN 4-6, ROC 8-10.
    list("flood-constant-overflow", "SUMMARY.OUT", put(4, 74, "DWAX"), 4, 74, "code line is not that of SUMMARY.OUT \\(code 12\\)"),
    list("flood-constant-overflow", "SUMMARY.OUT", put(5, 4, "  x"), 5, 4, "TN holds \"  x\", not an integer"),
    list("flood-constant-overflow", "SUMMARY.OUT", put(5, 9, "x"), 5, 9, "ROC holds \"x\""),
    list("flood-constant-overflow", "SUMMARY.OUT", at_line(5, function(l) paste0(l, "0")), 5, 253,
         "longer than its layout \\(the SUMMARY.OUT record, 252 columns\\)"),
    # WBAL.OUT: line 5 "     Soil H20 (start) on day  96140    232.5000" (the day in
    # columns 30-35, the value in 38-47), line 7 "     Irrigation ...".
    list("fallow_file_pt", "WBAL.OUT", put(7, 38, "    0.00x0"), 7, 38, "a number with 4 decimals"),
    list("fallow_file_pt", "WBAL.OUT", put(5, 30, " 96x40"), 5, 30, "an integer"),
    list("fallow_file_pt", "WBAL.OUT", add_char(8, 10, "e"), 8, 38, "a number with 4 decimals"),
    list("fallow_file_pt", "WBAL.OUT", put(1, 1, "results"), 1, 1, "before the first water balance heading"),
    list("fallow_file_pt", "WBAL.OUT", put(5, 30, " 96400"), 5, 30, "96400 is no date"),
    # NBAL.OUT: line 2 the dates, 4 the first balance row, 26 "Leaf N" of the plant rows.
    list("nitro-lowland-urea-public", "NBAL.OUT", put(2, 41, " 98x50"), 2, 41, "an integer"),
    list("nitro-lowland-urea-public", "NBAL.OUT", at_line(4, function(l) substr(l, 1L, 50L)), 4, 51, "ends at column 50"),
    list("nitro-lowland-urea-public", "NBAL.OUT", put(26, 42, "      0.x0"), 26, 42, "a number with 2 decimals"),
    list("nitro-lowland-urea-public", "NBAL.OUT", put(26, 26, "     xx.xx"), 26, 26, "a number with 2 decimals"),
    list("nitro-lowland-urea-public", "NBAL.OUT", put(33, 56, "      0.x0"), 33, 56, "a number with 2 decimals"),
    # Blocks cut short or out of order: WBAL.OUT line 2 its heading, 7-19 the terms, 22
    # "Final Balance"; NBAL.OUT line 2 its dates, 24 the plant component heading, 32 the
    # plant's "Total N", 33-34 the totals.
    list("fallow_file_pt", "WBAL.OUT", function(lines) lines[1:19], 19, 1, "block of line 2 ends before its final balance"),
    list("fallow_file_pt", "WBAL.OUT", function(lines) lines[-6], 6, 1, "a water balance term out of its place"),
    list("fallow_file_pt", "WBAL.OUT", function(lines) lines[-(7:19)], 9, 1, "the final balance out of its place"),
    list("nitro-lowland-urea-public", "NBAL.OUT", function(lines) lines[1:30], 30, 1, "block of line 2 ends before its totals"),
    list("nitro-lowland-urea-public", "NBAL.OUT", function(lines) c(lines[1:32], lines), 34, 1, "ends before its totals"),
    list("nitro-lowland-urea-public", "NBAL.OUT", function(lines) lines[-(4:22)], 5, 1, "plant component heading out of its place")
  )
  for (case in cases) {
    expect_damage(damaged(case[[1]], case[[2]], case[[3]]), case[[4]], case[[5]], case[[6]], paste(case[[2]], case[[6]]))
  }
})

test_that("asterisks and -99 are missing, and CRLF line ends read alike", {
  skip_without_checkout()
  # LAID too wide for its field, CWAD -99.
  path <- damaged("flood-constant-overflow", "GROWTH.OUT", function(lines) put(5, 56, "  -99")(put(5, 26, "*****")(lines)))
  row <- read_output(path)[1, ]
  expect_true(is.na(row$LAID) && is.na(row$CWAD))
  expect_identical(row$LWAD, 92L)
  # In the balance reports -99 is a sum like any other.
  edit <- function(lines) put(8, 38, "**********")(put(7, 38, "  -99.0000")(lines))
  wbal <- read_output(damaged("fallow_file_pt", "WBAL.OUT", edit))
  expect_identical(wbal$value[wbal$item %in% c("Irrigation", "Effective Irrigation")], c(-99, NA))
  original <- in_root("tests", "cases", "flood-constant-overflow", "expected-GROWTH.OUT")
  dir <- tempfile()
  dir.create(dir)
  crlf <- write_latin1(file.path(dir, "GROWTH.OUT"), file_lines(original), end = "\r\n")
  expect_identical(read_output(crlf)[["LAID"]], read_output(original)[["LAID"]])
})

test_that("what is no regular file, or too large, is refused before it is read", {
  skip_without_checkout()
  original <- in_root("tests", "cases", "flood-constant-overflow", "expected-GROWTH.OUT")
  expect_error(read_output(dirname(original)), "a directory", class = "paddy_file_error")
  expect_error(read_output(file.path(tempdir(), "none.OUT")), "no such file", class = "paddy_file_error")
  expect_error(read_output("/dev/zero"), "not a regular file", class = "paddy_file_error")
  fifo <- tempfile("pipe-")
  if (system2("mkfifo", fifo) == 0) {
    expect_error(read_output(fifo), "not a regular file", class = "paddy_file_error")
    expect_true(is.na(output_kind(fifo)))
  }
  expect_error(read_output(original, max_bytes = 1000), "more than the 1000 bytes", class = "paddy_file_error")
  empty <- tempfile()
  file.create(empty)
  expect_error(read_output(empty), "empty", class = "paddy_file_error")
  # Not an output file at all.
  expect_error(read_output(in_root("examples", "lowland", "TLOW0101.WTH")), "TLOW0101.WTH: not an output file",
               class = "paddy_format_error")
})
