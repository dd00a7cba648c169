# The record layouts of every output file Paddy writes, from the package's
# data file formats.csv (written from the Python reader's layouts by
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
  item <- function(file, name) {
    v <- rows$value[rows$file == file & rows$item == name]
    if (length(v) != 1L) stop("formats.csv has no single ", file, " ", name, call. = FALSE)
    v
  }
  daily <- list()
  for (kind in unique(rows$file[rows$item == "header"])) {
    header <- item(kind, "header")
    codes <- c(sub("^@", "", words(header)), words(item(kind, "extra_codes")))
    short_values <- as.integer(item(kind, "short_values"))
    daily[[words(header)[3]]] <- list(
      kind = kind, header = header, codes = codes,
      full = record_template(item(kind, "full"), length(codes)),
      short = record_template(item(kind, "short"), short_values)
    )
  }
  groups <- words(item("SUMMARY", "groups"))
  summary <- list(
    record = record_template(item("SUMMARY", "record")),
    codes = words(item("SUMMARY", "codes")),
    groups = structure(as.integer(sub(".*=", "", groups)), names = sub("=.*", "", groups)),
    dates = words(item("SUMMARY", "dates"))
  )
  wbal <- lapply(c(soil_water = "soil_water", term = "term", balance = "balance"),
                 function(n) record_template(item("WBAL", n)))
  nbal <- lapply(c(dates = "dates", balance = "balance", plant = "plant", total = "total"),
                 function(n) record_template(item("NBAL", n)))
  cache$formats <- list(daily = daily, summary = summary, wbal = wbal, nbal = nbal)
  cache$formats
}
