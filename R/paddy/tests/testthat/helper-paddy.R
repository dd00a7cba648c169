# Shared by the tests: the checkout's paths, the reader's internals, runs of
# the program on the bundled example with edits to its experiment file, the
# Python reader's tables of the same files, and the comparison of a table
# with the text of its file.

find_root <- function() {
  env <- Sys.getenv("PADDY_ROOT")
  if (nzchar(env)) return(normalizePath(env))
  dir <- normalizePath(testthat::test_path("."))
  repeat {
    if (file.exists(file.path(dir, "R", "paddy", "DESCRIPTION")) && dir.exists(file.path(dir, "tests", "cases"))) {
      return(dir)
    }
    up <- dirname(dir)
    if (up == dir) return("")
    dir <- up
  }
}
ROOT <- find_root()

# The tests read the checkout's cases and run its program: outside a
# checkout (an installed package's tests) they are skipped.
skip_without_checkout <- function() {
  testthat::skip_if(!nzchar(ROOT), "not inside a checkout of Paddy")
}

in_root <- function(...) file.path(ROOT, ...)

# A function of the reader that it does not export: from the sources loaded
# in place (R/load.R) or from the installed package.
internal <- function(name) {
  if (exists(".paddy_internals")) return(get(name, envir = get(".paddy_internals")))
  utils::getFromNamespace(name, "paddy")
}

PYTHON <- "/usr/bin/python3"

# ---------------------------------------------------------------- the program

# $PADDY when set (then it must exist), else the release build; the tests
# that run it are skipped when neither is there.
program <- function() {
  given <- Sys.getenv("PADDY")
  if (nzchar(given)) {
    if (!file.exists(given)) stop("PADDY=", given, " is not a file")
    return(normalizePath(given))
  }
  built <- in_root("build", "release", "paddy")
  testthat::skip_if(!file.exists(built), "build/release/paddy is not built and PADDY is not set")
  built
}

EXAMPLE <- "TLDS0101.RIX"
# Experiment file line and columns (1-based) of the settings the tests set.
OUTPUT_STEM <- c(13, 16) # A8
YEAR_COUNT <- c(15, 19) # I2, columns 19-20
OUTPUT_SWITCHES <- c(growth = 44, carbon = 50, water = 56, nitrogen = 62, phosphorus = 68, pest = 74, wide = 80)

put_text <- function(line, col, text) {
  width <- col - 1L + nchar(text)
  if (nchar(line) < width) line <- formatC(line, width = -width)
  paste0(substr(line, 1L, col - 1L), text, substring(line, col + nchar(text)))
}

# Runs the bundled example in directory with output switches set
# (c(wide = "N", ...)), another output stem, a sequence of years and as many
# invocations one after the other; returns the directory.
run_example <- function(directory, switches = character(0), stem = NULL, years = 1L, times = 1L) {
  paddy <- program()
  dir.create(directory, recursive = TRUE, showWarnings = FALSE)
  example <- in_root("examples", "lowland")
  file.copy(list.files(example, full.names = TRUE), directory, overwrite = TRUE)
  path <- file.path(directory, EXAMPLE)
  lines <- readLines(path, warn = FALSE)
  for (name in names(switches)) lines[19] <- put_text(lines[19], OUTPUT_SWITCHES[[name]], switches[[name]])
  if (!is.null(stem)) lines[OUTPUT_STEM[1]] <- put_text(lines[OUTPUT_STEM[1]], OUTPUT_STEM[2], formatC(stem, width = -8))
  if (years > 1L) {
    lines[YEAR_COUNT[1]] <- put_text(lines[YEAR_COUNT[1]], YEAR_COUNT[2], formatC(years, width = 2))
    weather <- readLines(file.path(example, "TLOW0101.WTH"), warn = FALSE)
    for (y in 2:years) {
      yy <- sprintf("%02d", (2000 + y) %% 100)
      writeLines(sub("^01([0-9]{3} )", paste0(yy, "\\1"), weather), file.path(directory, sprintf("TLOW%s01.WTH", yy)))
    }
  }
  writeLines(lines, path)
  owd <- setwd(directory)
  on.exit(setwd(owd))
  for (i in seq_len(times)) {
    status <- system2(paddy, c(EXAMPLE, "I", "N", "1"), stdin = "/dev/null", stdout = FALSE)
    if (status != 0) stop("the program ended with status ", status, " in ", directory)
  }
  directory
}

# One run of each kind per test session, made when first asked for.
runs <- new.env()
RUN_KINDS <- list(
  wide = list(switches = c(carbon = "Y", phosphorus = "Y", pest = "Y")),
  short = list(switches = c(carbon = "Y", phosphorus = "Y", pest = "Y", wide = "N")),
  sequence = list(stem = "TLDS0101", years = 2L),
  twice = list(times = 2L)
)
example_run <- function(kind) {
  if (is.null(runs[[kind]])) {
    spec <- RUN_KINDS[[kind]]
    dir <- file.path(tempfile("paddy-run-"), kind)
    runs[[kind]] <- do.call(run_example, c(list(dir), spec))
  }
  runs[[kind]]
}

# ---------------------------------------------------------------- the Python reader

skip_without_pandas <- function() {
  ok <- file.exists(PYTHON) && system2(PYTHON, c("-c", shQuote("import pandas")), stdout = FALSE, stderr = FALSE) == 0
  testthat::skip_if(!ok, "/usr/bin/python3 with pandas is missing: no comparison with the Python reader")
}

# The Python reader's tables of output files or directories, as a list of
# list(path, key, dtypes, values): values a data frame of the CSV texts.
python_tables <- function(paths) {
  out <- tempfile("python-tables-")
  dir.create(out)
  on.exit(unlink(out, recursive = TRUE))
  script <- testthat::test_path("python_tables.py")
  err <- tempfile()
  status <- system2(PYTHON, c(shQuote(script), shQuote(out), shQuote(paths)),
                    env = paste0("PYTHONPATH=", shQuote(in_root("python"))), stdout = FALSE, stderr = err)
  if (status != 0) stop("the Python reader failed:\n", paste(readLines(err), collapse = "\n"))
  listing <- utils::read.csv(file.path(out, "tables.csv"), colClasses = "character", na.strings = character(0))
  lapply(split(listing, as.integer(listing$table)), function(t) {
    values <- utils::read.csv(file.path(out, paste0(t$table[1], ".csv")), colClasses = "character",
                              na.strings = character(0), check.names = FALSE, encoding = "UTF-8")
    list(path = t$path[1], key = t$key[1], dtypes = structure(t$dtype, names = t$column), values = values)
  })
}

# The R type each pandas dtype of the Python reader stands for.
R_TYPE <- c("Int64" = "integer", "int64" = "integer", "float64" = "double", "datetime64[ns]" = "Date",
            "string" = "character", "object" = "character")

r_type <- function(x) if (inherits(x, "Date")) "Date" else typeof(x)

# The same table as the Python reader's: the same columns in the same order,
# each of the type of its dtype, and every value the same (reals exactly: both
# readers turn the same text into the nearest double).
expect_same_as_python <- function(table, py, label) {
  testthat::expect_identical(names(table), names(py$dtypes), label = label)
  testthat::expect_identical(nrow(table), nrow(py$values), label = label)
  differ <- character(0)
  for (column in intersect(names(py$dtypes), names(table))) {
    want <- R_TYPE[[py$dtypes[[column]]]]
    got <- table[[column]]
    if (r_type(got) != want) {
      differ <- c(differ, sprintf("%s is %s, not %s", column, r_type(got), want))
      next
    }
    text <- py$values[[column]]
    expected <- switch(want,
      integer = as.integer(ifelse(nzchar(text), text, NA)),
      double = as.numeric(ifelse(nzchar(text), text, NA)),
      Date = as.Date(ifelse(nzchar(text), text, NA)),
      character = text
    )
    if (want == "character") got <- ifelse(is.na(got), "", got)
    if (!identical(unclass(got), unclass(expected))) {
      i <- which(!(is.na(got) & is.na(expected)) & (is.na(got) | is.na(expected) | got != expected))[1]
      differ <- c(differ, sprintf("%s, row %d: %s, Python %s", column, i, format(got[i]), format(expected[i])))
    }
  }
  testthat::expect_identical(differ, character(0), label = paste(label, "columns differing from Python's"))
}

# ---------------------------------------------------------------- the text of a file

file_lines <- function(path) {
  text <- rawToChar(readBin(path, "raw", file.size(path)))
  Encoding(text) <- "latin1"
  sub("\r$", "", strsplit(enc2utf8(text), "\n", fixed = TRUE)[[1]])
}

# Record lines by their look alone: the first word is a number (a date or a
# run number); run headers, comments and the closing blank are not.
records_of <- function(path) {
  lines <- file_lines(path)
  first <- sub("^[[:space:]]*([^[:space:]]*).*$", "\\1", lines)
  lines[grepl("^[0-9]+$", first)]
}

codes_of <- function(path) {
  lines <- file_lines(path)
  at <- lines[startsWith(lines, "@")][1]
  strsplit(trimws(substring(at, 2L)), "[[:space:]]+")[[1]]
}

# Whether table values (one column) equal the words printed in the file.
same_words <- function(value, token) {
  number <- suppressWarnings(as.numeric(token))
  blank <- gsub("*", "", token, fixed = TRUE) == ""
  if (inherits(value, "Date")) {
    # The reader places no date at 0 or below (-99, or 0 for a stage that a
    # season without a crop never reached).
    return(ifelse(is.na(value), blank | (!is.na(number) & number <= 0),
                  format(value, "%y%j") == sprintf("%05d", as.integer(number) %% 100000L)))
  }
  if (is.character(value)) return(!is.na(value) & value == token)
  ifelse(is.na(value), blank | (!is.na(number) & number == -99),
         !is.na(number) & abs(as.numeric(value) - number) < 1e-9)
}

# Every record of the file: each word printed is the table's value, in the
# order of the columns.
expect_matches_text <- function(table, path) {
  texts <- records_of(path)
  testthat::expect_identical(nrow(table), length(texts), label = path)
  columns <- setdiff(names(table), c("run", "name"))
  # A text field may hold blanks ("UPLAND L", a treatment name cut to its
  # width): it stays one word.
  for (c in columns[vapply(columns, function(c) is.character(table[[c]]), TRUE)]) {
    for (i in which(grepl(" ", trimws(table[[c]])))) {
      texts[i] <- sub(table[[c]][i], gsub(" ", "\001", table[[c]][i], fixed = TRUE), texts[i], fixed = TRUE)
    }
  }
  words <- strsplit(trimws(gsub("|", " ", texts, fixed = TRUE)), "[[:space:]]+")
  words <- lapply(words, function(w) gsub("\001", " ", w, fixed = TRUE))
  counts <- lengths(words)
  testthat::expect_identical(which(counts != length(columns)), integer(0),
                             label = paste(path, "records of another word count"))
  if (any(counts != length(columns))) return(invisible())
  grid <- matrix(unlist(words), ncol = length(columns), byrow = TRUE)
  bad <- character(0)
  for (j in seq_along(columns)) {
    ok <- same_words(table[[columns[j]]], grid[, j])
    if (!all(ok)) bad <- c(bad, sprintf("%s (record %d: %s)", columns[j], which(!ok)[1], grid[which(!ok)[1], j]))
  }
  testthat::expect_identical(bad, character(0), label = paste(path, "columns differing from the text"))
}

# The output files of the end-to-end cases that the reader knows, of the
# kinds given (all when NULL).
case_files <- function(kinds = NULL) {
  files <- Sys.glob(in_root("tests", "cases", "*", "expected-*.OUT"))
  found <- vapply(files, output_kind, "")
  keep <- !is.na(found)
  if (!is.null(kinds)) keep <- keep & found %in% kinds
  files[keep]
}
