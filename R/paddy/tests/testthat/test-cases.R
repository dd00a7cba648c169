# The reader on the outputs of the end-to-end cases: column counts, every
# record against the text of its file, values read from known lines, dates,
# appended runs, missing values and the balance reports.

# PHOSPHOR.OUT holds ten columns its "@" line does not name.
EXTRA_CODES <- c(PHOSPHOR = 10L)

test_that("every daily and summary file of the cases reads column by column", {
  skip_without_checkout()
  files <- case_files()
  files <- files[!(vapply(files, output_kind, "") %in% c("WBAL", "NBAL"))]
  expect_gt(length(files), 20)
  for (path in files) {
    table <- read_output(path)
    kind <- attr(table, "kind")
    extra <- if (kind %in% names(EXTRA_CODES)) EXTRA_CODES[[kind]] else 0L
    expect_identical(ncol(table), length(codes_of(path)) + extra + ("run" %in% names(table)), label = path)
    if (kind == "SUMMARY") {
      # ROC is one code over three one-digit fields.
      expect_identical(names(table)[1:6], c("RP", "TN", "ROC", "CR", "TNAM", "FNAM"))
    }
    expect_matches_text(table, path)
  }
})

test_that("values read from known lines, with their types", {
  skip_without_checkout()
  growth <- read_output(in_root("tests", "cases", "crop-transplanted-potential", "expected-GROWTH.OUT"))
  # " 98237    55  21.0     3 10.23  8155  3088     0  1324 11243 ..."
  row <- growth[growth$DATE == as.Date("1998-08-25"), ]
  expect_identical(list(row$CDAY, row$`L#SD`, row$GSTD, row$LAID, row$LWAD, row$CWAD, row$SLAD),
                   list(55L, 21, 3L, 10.23, 8155L, 11243L, 125.4))
  expect_type(growth$GSTD, "integer")
  expect_type(growth$LAID, "double")
  expect_s3_class(growth$DATE, "Date")

  urea <- function(name) read_output(in_root("tests", "cases", "nitro-lowland-urea-public", paste0("expected-", name)))
  carbon <- urea("CARBON.OUT")
  row <- carbon[carbon$DATE == as.Date("1998-07-12"), ]
  expect_identical(c(row$TWAD, row$TFOM, row$HUM1, row$SCDD), c(29614L, 1790L, 17469L, 16343L))
  flood <- urea("FLOOD.OUT")
  row <- flood[flood$DATE == as.Date("1998-06-14"), ]
  expect_identical(c(row$FLPH, row$FUHY, row$FLEF, row$FLBD, row$FLDP), c(7.70, 0.0, 7.70, 1.25, 15.0))

  phosphorus <- read_output(in_root("tests", "cases", "phos-public", "expected-PHOSPHOR.OUT"))
  first <- phosphorus[1, ]
  # GPAD and VPAD print -99. (missing), GP%D and VP%D -1. (a value).
  expect_true(is.na(first$GPAD) && is.na(first$VPAD))
  expect_identical(first$`GP%D`, -1)
  expect_identical(unlist(first[c("PLAB1", "PLAB2", "PLAB5", "PUPT1")], use.names = FALSE), c(4, 3, 1, 0))

  summary <- read_output(in_root("tests", "cases", "flood-constant-overflow", "expected-SUMMARY.OUT"))
  expect_type(summary$TNAM, "character")
  expect_type(summary$ROC, "character")
  expect_s3_class(summary$SDAT, "Date")
})

test_that("dates of two-digit years: the first in 1950..2049, each within fifty years of the one before", {
  dates <- function(values) format(yearday_dates(values))
  cases <- list(
    list(c(98365, 99001), c("1998-12-31", "1999-01-01")),
    list(c(99365, 1, 2), c("1999-12-31", "2000-01-01", "2000-01-02")), # year 100 prints as 00
    list(1026, "2001-01-26"),
    list(50001, "1950-01-01"),
    list(49365, "2049-12-31"),
    list(c(96366, 97366), c("1996-12-31", NA)), # day 366 only in a leap year
    list(c(-99, 0, 1000, 1026), c(NA, NA, NA, "2001-01-26")),
    list(c(30001, 1001, 99001), c("2030-01-01", "2001-01-01", "1999-01-01")), # nearest to the one before
    list(c(49001, 98001), c("2049-01-01", "2098-01-01")),
    list(c(49001, 99001), c("2049-01-01", "1999-01-01"))
  )
  for (case in cases) expect_identical(dates(case[[1]]), case[[2]], label = paste(case[[1]], collapse = " "))
  # With reference years each value takes the century nearest to its own.
  expect_identical(format(yearday_dates(c(35, 99034), c(1999, 1998))), c("2000-02-04", "1999-02-03"))
})

test_that("a sequence of years reads as runs, with dates across the century", {
  skip_without_checkout()
  case <- in_root("tests", "cases", "sequence-auto-transplant-century")
  growth <- read_output(file.path(case, "expected-GROWTH.OUT"))
  expect_identical(names(growth)[1:2], c("run", "DATE"))
  expect_identical(unique(growth$run), 1:3)
  last <- vapply(split(growth$DATE, growth$run), function(d) format(max(d)), "", USE.NAMES = FALSE)
  expect_identical(last, c("1999-01-21", "2000-04-22", "2001-04-23"))
  summary <- read_output(file.path(case, "expected-SUMMARY.OUT"))
  expect_identical(summary$RP, 1:3)
  # "   340": day 340 of the year after 99; planting and heading in the year
  # after the start; a season without a crop has no heading (0) and no
  # maturity (-99).
  expect_identical(format(summary$SDAT), c("1998-12-06", "1999-12-06", "2000-12-05"))
  expect_identical(format(summary$PDAT), c(NA, "2000-01-10", "2001-01-10"))
  expect_identical(format(summary$ADAT), c(NA, "2000-03-21", "2001-03-22"))
  expect_identical(format(summary$MDAT), c(NA, last[2:3]))
  expect_identical(format(summary$HDAT), last)
})

test_that("the chained seasons' files read as appended runs", {
  skip_without_checkout()
  chain <- in_root("tests", "cases", "chain-public")
  summary <- read_output(file.path(chain, "expected-SUMMARY.OUT"))
  # Run 2 starts on 99068 and heads on "   35", day 35 of year 100.
  expect_identical(format(summary$SDAT, "%Y-%j"), c("1998-300", "1999-068"))
  expect_identical(format(summary$ADAT, "%Y-%j"), c("1999-034", "2000-035"))
  growth <- read_output(file.path(chain, "expected-GROWTH.OUT"))
  first <- growth[growth$run == 1L, ]
  second <- growth[growth$run == 2L, ]
  expect_identical(format(range(first$DATE)), c("1998-11-14", "1999-03-08"))
  expect_identical(format(max(second$DATE)), "2000-03-08")
  expect_identical(c(second$CDAY[1], first$CDAY[nrow(first)]), c(0L, 114L))
})

test_that("a summary begun by an appending run reads under its name alone", {
  skip_without_checkout()
  titled <- in_root("tests", "cases", "chain-public", "expected-SUMMARY.OUT")
  records <- records_of(titled)
  dir <- tempfile()
  dir.create(dir)
  for (name in c("SUMMARY.OUT", "RCSQ9801.RIS")) {
    writeLines(records, file.path(dir, name))
    table <- read_output(file.path(dir, name))
    attributes(table)[c("path", "kind")] <- NULL
    reference <- read_output(titled)
    attributes(reference)[c("path", "kind")] <- NULL
    expect_identical(table, reference)
  }
  writeLines(records, file.path(dir, "RESULTS.TXT"))
  expect_error(read_output(file.path(dir, "RESULTS.TXT")), "RESULTS.TXT: not an output file", class = "paddy_format_error")
})

test_that("the water balance report reads as run, item, date and value", {
  skip_without_checkout()
  wbal <- read_output(in_root("tests", "cases", "fallow_file_pt", "expected-WBAL.OUT"))
  expect_identical(names(wbal), c("run", "item", "date", "value"))
  expect_identical(attr(wbal, "unit"), "mm")
  expect_identical(nrow(wbal), 16L)
  value <- structure(wbal$value, names = wbal$item)
  expect_identical(unname(value[c("Soil H20 (start)", "Soil H20 (final)", "Precipitation", "Irrigation")]),
                   c(232.5, 300.609, 1168.7, 0))
  expect_true(all(c("Final Balance", "Potential ET") %in% wbal$item))
  expect_identical(format(wbal$date[wbal$item == "Soil H20 (start)"]), "1996-05-19") # day 140 of 1996
  chain <- read_output(in_root("tests", "cases", "chain-public", "expected-WBAL.OUT"))
  expect_identical(as.vector(table(chain$run)), c(16L, 16L))
  # "on day 100068": day 68 of the year after 99.
  expect_identical(format(chain$date[chain$item == "Soil H20 (final)"]), c("1999-03-08", "2000-03-08"))
})

test_that("the nitrogen balance report reads as one row per printed value", {
  skip_without_checkout()
  nbal <- read_output(in_root("tests", "cases", "nitro-lowland-urea-public", "expected-NBAL.OUT"))
  expect_identical(names(nbal), c("run", "section", "item", "quantity", "date", "value"))
  expect_identical(attr(nbal, "unit"), "kg N/ha")
  value <- function(section, item, quantity) {
    v <- nbal$value[nbal$section == section & nbal$item == item & nbal$quantity == quantity]
    expect_length(v, 1)
    v
  }
  expect_identical(value("balance", "Fertilizer N", "initial"), 100)
  expect_identical(value("balance", "Seedling N Gain", "final"), -6.28)
  expect_identical(value("balance", "Total N", "initial"), 10008.19)
  expect_identical(value("balance", "Total N", "final"), 10008.19)
  expect_identical(value("balance", "Seed N At Planting", "initial"), 0.06)
  expect_identical(value("plant", "Leaf N", "at harvest"), 26.09)
  expect_identical(value("plant", "Total N", "total"), 131.84)
  expect_identical(value("plant", "N leakage", "total"), 0)
  expect_identical(value("plant", "N Uptake From Soil + Seed N At Planting + N2 Fixed", "total"), 131.90)
  expect_identical(format(unique(nbal$date[nbal$quantity == "initial"])), "1998-05-30") # DOY 98150
  # 16 balance rows and 2 more, two values each; 7 plant rows of three; 3 totals.
  expect_identical(nrow(nbal), 18L * 2L + 7L * 3L + 3L)
  chain <- read_output(in_root("tests", "cases", "chain-public", "expected-NBAL.OUT"))
  finals <- chain$date[chain$quantity == "final" & chain$item == "Total N"]
  expect_identical(format(finals), c("1999-03-08", "2000-03-08")) # "DOY100068"
})
