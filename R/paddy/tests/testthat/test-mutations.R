# A damaged record reads as written or not at all: every character of a
# record removed, a "1" or a blank put in at every column, each value moved
# one column left or right, and other characters (tab, CR, LF, the comment,
# heading and header marks, a letter, a sign, a point) put in at the start,
# the middle and the end. Each gives a paddy_format_error or the same table.

mutations <- function(line, fields) {
  n <- nchar(line)
  out <- character(0)
  for (p in seq_len(n)) out <- c(out, paste0(substr(line, 1L, p - 1L), substring(line, p + 1L)))
  for (p in 0:n) for (ch in c("1", " ")) out <- c(out, paste0(substr(line, 1L, p), ch, substring(line, p + 1L)))
  # A text may hold blanks anywhere (a name cut to its width): moved within
  # its own columns it is another text, which no check can tell.
  for (k in which(fields$kind %in% c("I", "F", "E"))) {
    s <- fields$start[k]
    e <- s + fields$width[k] - 1L
    before <- substr(line, 1L, s - 1L)
    out <- c(out, paste0(before, substr(line, s + 1L, e), " ", substring(line, e + 1L)),
             paste0(before, " ", substr(line, s, e), substring(line, e + 2L)))
  }
  for (p in c(0L, n %/% 2L, n)) {
    for (ch in c("\t", "\r", "\n", "!", "*", "@", "x", "-", ".")) {
      out <- c(out, paste0(substr(line, 1L, p), ch, substring(line, p + 1L)))
    }
  }
  out
}

# Reads lines as a file of that kind would be read, without the file.
read_lines_as <- function(kind, lines) {
  lines <- unlist(strsplit(lines, "\n", fixed = TRUE))
  lines <- sub("\r$", "", lines)
  reader <- switch(kind, SUMMARY = "read_summary", WBAL = "read_wbal", NBAL = "read_nbal", "read_daily")
  internal(reader)("OUTPUT", lines)
}

# The template that writes a line of a file of that kind: the one it fits.
template_of <- function(kind, wide, line) {
  f <- internal("output_formats")()
  candidates <- switch(kind,
    SUMMARY = list(f$summary$record),
    WBAL = f$wbal,
    NBAL = f$nbal,
    list(Find(function(d) d$kind == kind, f$daily)[[if (wide) "full" else "short"]])
  )
  fits <- function(t) {
    !inherits(tryCatch(internal("split_records")("x", line, 1L, t, "x"), paddy_format_error = function(e) e), "error")
  }
  Find(fits, candidates)
}

expect_reads_as_written_or_not_at_all <- function(kind, wide, lines, damaged, first_only = integer(0)) {
  label <- paste(kind, if (wide) "at full width" else "at short width")
  expected <- read_lines_as(kind, lines)
  errors <- 0L
  same <- 0L
  escaped <- character(0)
  for (i in c(damaged, first_only)) {
    line <- lines[i]
    damages <- if (i %in% first_only) {
      paste0(c("\t", "\r", "\n", "!", "*", "@", "x", "-", ".", "1", " "), line)
    } else {
      mutations(line, template_of(kind, wide, line))
    }
    for (damage in damages) {
      damaged_lines <- lines
      damaged_lines[i] <- damage
      got <- tryCatch(read_lines_as(kind, damaged_lines), paddy_format_error = function(e) NULL)
      if (is.null(got)) {
        errors <- errors + 1L
      } else if (identical(got, expected)) {
        same <- same + 1L
      } else {
        escaped <- c(escaped, sprintf("line %d as \"%s\"", i, damage))
      }
    }
  }
  testthat::expect_identical(head(escaped, 3), character(0), label = paste(label, "damage read as other values"))
  testthat::expect_gt(errors, 10 * same, label = label)
}

# A small file of real records: the lines up to the first "@" line, three
# records under it and the closing line; the last record damaged, and the
# first one by a character put before it.
small_daily <- function(path) {
  lines <- file_lines(path)
  at <- which(startsWith(lines, "@"))[1]
  list(lines = c(lines[seq_len(at + 3L)], " "), damaged = at + 3L, first_only = at + 1L)
}

test_that("a damaged daily or summary record reads as written or not at all", {
  skip_without_checkout()
  case <- function(name) in_root("tests", "cases", "phos-public", paste0("expected-", name, ".OUT"))
  files <- list()
  for (kind in c("GROWTH", "WATER", "NITROGEN", "FLOOD", "CARBON", "PHOSPHOR")) files[[length(files) + 1L]] <- list(kind, TRUE, case(kind))
  files[[length(files) + 1L]] <- list("PEST", TRUE, file.path(example_run("wide"), "PEST.OUT"))
  for (kind in c("GROWTH", "WATER", "NITROGEN", "CARBON", "PHOSPHOR", "PEST")) {
    files[[length(files) + 1L]] <- list(kind, FALSE, file.path(example_run("short"), paste0(kind, ".OUT")))
  }
  for (f in files) {
    small <- small_daily(f[[3]])
    expect_reads_as_written_or_not_at_all(f[[1]], f[[2]], small$lines, small$damaged, small$first_only)
  }
  summary <- file_lines(in_root("tests", "cases", "sequence-auto-transplant-century", "expected-SUMMARY.OUT"))
  expect_reads_as_written_or_not_at_all("SUMMARY", TRUE, summary, length(summary))
})

test_that("a damaged balance line reads as written or not at all", {
  skip_without_checkout()
  for (kind in c("WBAL", "NBAL")) {
    lines <- file_lines(in_root("tests", "cases", "chain-public", paste0("expected-", kind, ".OUT")))
    labels <- if (kind == "WBAL") {
      c("Soil H20 (final)", "Drainage", "Final Balance")
    } else {
      c("Initial, DOY", "Soil NO3", "Leaf N", "N leakage", "N Uptake From Soil + Seed")
    }
    damaged <- vapply(labels, function(l) max(which(grepl(l, lines, fixed = TRUE))), 0L)
    expect_reads_as_written_or_not_at_all(kind, TRUE, lines, damaged)
  }
})
