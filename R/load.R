# Loads the R reader from its sources in this checkout, without installing
# it: source("R/load.R") from the top of the checkout (or with the path to
# this file from anywhere) attaches read_output(), read_run(), output_kind()
# and yearday_dates() as "paddy".
local({
  # This file's own directory: source() keeps the file's name in its frame.
  here <- NULL
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.frame(i)$ofile
    if (!is.null(f)) {
      here <- dirname(normalizePath(f))
      break
    }
  }
  if (is.null(here)) here <- normalizePath("R")
  package <- file.path(here, "paddy")
  env <- new.env()
  for (f in sort(list.files(file.path(package, "R"), pattern = "[.]R$", full.names = TRUE))) {
    sys.source(f, envir = env, keep.source = FALSE)
  }
  env$in_place_extdata <- file.path(package, "inst", "extdata")
  exports <- sub("^export\\((.*)\\)$", "\\1", grep("^export\\(", readLines(file.path(package, "NAMESPACE")), value = TRUE))
  if ("paddy" %in% search()) detach("paddy", character.only = TRUE)
  attached <- attach(NULL, name = "paddy")
  for (name in exports) assign(name, get(name, envir = env), envir = attached)
  # The internals stay reachable for the package's own tests.
  assign(".paddy_internals", env, envir = attached)
})
