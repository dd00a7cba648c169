# The record layouts of every output file Paddy writes, from the package's
# data file formats.csv (written from the program's own tables by
# R/make-formats.py): both readers take a record apart by the same layouts.

# Set by R/load.R when the package is used from its sources in place.
in_place_extdata <- ""

cache <- new.env(parent = emptyenv())

extdata_file <- function(name) {
  dir <- if (nzchar(in_place_extdata)) in_place_extdata else system.file("extdata", package = "paddy")
  path <- file.path(dir, name)
  if (!nzchar(dir) || !file.exists(path)) stop("the data file ", name, " of the paddy package is missing", call. = FALSE)
  path
}

words <- function(text) {
  w <- strsplit(trimws(text), "[[:space:]]+")[[1]]
  w[nzchar(w)]
}

# The layouts as a list: daily (by the third code of the "@" line), summary,
# wbal and nbal; read once per session.
output_formats <- function() {
  if (!is.null(cache$formats)) return(cache$formats)
  rows <- utils::read.csv(extdata_file("formats.csv"), colClasses = "character",
                          na.strings = character(0), encoding = "UTF-8")
  value <- structure(rows$value, names = rows$name)
  # The text of the first of the names the data file holds.
  item <- function(...) {
    name <- intersect(c(...), names(value))
    if (!length(name)) stop("formats.csv holds none of ", paste(c(...), collapse = ", "), call. = FALSE)
    value[[name[1]]]
  }
  daily <- list()
  for (kind in sub("^DAILY[.](.*)[.]header$", "\\1", grep("^DAILY[.].*[.]header$", names(value), value = TRUE))) {
    field <- function(name) item(paste0("DAILY.", kind, ".", name))
    header <- field("header")
    codes <- c(sub("^@", "", words(header)), words(field("extra_codes")))
    daily[[words(header)[3]]] <- list(
      kind = kind, header = header, codes = codes,
      full = record_template(field("full"), length(codes)),
      short = record_template(field("short"), as.integer(field("short_values")))
    )
  }
  groups <- words(item("SUMMARY_GROUPS"))
  summary <- list(
    record = record_template(item("SUMMARY_LAYOUT")),
    codes = words(item("SUMMARY_CODES")),
    groups = structure(as.integer(sub(".*=", "", groups)), names = sub("=.*", "", groups)),
    dates = words(item("SUMMARY_DATES"))
  )
  wbal <- list(
    soil_water = record_template(item("WBAL_SOIL_WATER_LAYOUT")),
    term = record_template(item("WBAL_TERM_LAYOUT")),
    balance = record_template(item("WBAL_BALANCE_LAYOUT"))
  )
  nbal <- list(
    dates = record_template(item("NBAL_DATES_LAYOUT")),
    balance = record_template(item("NBAL_ROW_LAYOUT", "NBAL_BALANCE_LAYOUT")),
    plant = record_template(item("NBAL_PLANT_LAYOUT")),
    total = record_template(item("NBAL_TOTAL_LAYOUT"))
  )
  cache$formats <- list(daily = daily, summary = summary, wbal = wbal, nbal = nbal)
  cache$formats
}
