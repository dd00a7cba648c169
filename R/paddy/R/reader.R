# Reading Paddy's output files into data frames.
#
# read_output(path) recognises a file by its content, not by its name, so
# outputs under any output stem read alike: the daily files by the codes of
# their "@" header line, SUMMARY.OUT by its "@RP" code line, WBAL.OUT and
# NBAL.OUT by their report headings. Only a summary file begun by an
# appending run, which holds records without a code line, is known by its
# name. Every record must fit its layout exactly, column for column: a record
# cut short, one character too many or too few, a value that is no number of
# its field's kind, or an "@" line the reader does not know stops the reading
# with an error of class "paddy_format_error" naming the file, line and
# column, so a damaged file never reads as shifted or missing values.

missing_value <- -99
sniff_bytes <- 16384
default_max_bytes <- 256 * 1024^2 # far above a century of daily records

# ---------------------------------------------------------------- errors

# An error condition of class paddy_format_error with the file, the line
# (1-based, NA when none) and the first column (NA when none) it names.
format_error <- function(file, line = NA_integer_, column = NA_integer_, text, last = column) {
  where <- file
  if (!is.na(line)) where <- paste0(where, ", line ", line)
  if (!is.na(column)) {
    where <- paste0(where, if (last > column) paste0(", columns ", column, "-", last) else paste0(", column ", column))
  }
  structure(class = c("paddy_format_error", "error", "condition"),
            list(message = paste0(where, ": ", text), call = NULL,
                 file = file, line = as.integer(line), column = as.integer(column)))
}

stop_format <- function(...) stop(format_error(...))

# Files that cannot be read as an output at all: missing, a directory, a pipe
# or device, or larger than the reader takes.
stop_file <- function(path, text) {
  stop(structure(class = c("paddy_file_error", "error", "condition"),
                 list(message = paste0(path, ": ", text), call = NULL, file = path)))
}

# ---------------------------------------------------------------- lines

# At most n bytes of a regular file (all of it when n is NULL), refusing what
# is no regular file or is larger than max_bytes. A pipe or a device reports
# no size and is never opened, so no read can wait or go on without end.
file_bytes <- function(path, max_bytes, n = NULL) {
  info <- file.info(path, extra_cols = FALSE)
  if (is.na(info$size)) stop_file(path, "no such file")
  if (isTRUE(info$isdir)) stop_file(path, "a directory, not an output file")
  if (info$size == 0) stop_file(path, "empty, or not a regular file (a pipe or a device): nothing to read")
  if (info$size > max_bytes) {
    stop_file(path, sprintf("%.0f bytes, more than the %.0f bytes the reader takes (max_bytes)", info$size, max_bytes))
  }
  con <- file(path, "rb")
  on.exit(close(con))
  readBin(con, "raw", n = if (is.null(n)) info$size else min(n, info$size))
}

# The lines of a file's bytes, without their line ends ("\n" or "\r\n"). The
# headers hold single code-page-437 bytes; read as latin-1, every byte is one
# character.
bytes_lines <- function(path, bytes) {
  nul <- which(bytes == as.raw(0))
  if (length(nul)) {
    line <- sum(bytes[seq_len(nul[1])] == as.raw(10)) + 1L
    newlines <- which(bytes[seq_len(nul[1])] == as.raw(10))
    column <- nul[1] - if (length(newlines)) newlines[length(newlines)] else 0L
    stop_format(path, line, column, text = "a NUL byte: not a text file")
  }
  text <- rawToChar(bytes)
  Encoding(text) <- "latin1"
  lines <- strsplit(enc2utf8(text), "\n", fixed = TRUE)[[1]]
  crlf <- endsWith(lines, "\r")
  if (any(crlf)) lines[crlf] <- substr(lines[crlf], 1L, nchar(lines[crlf]) - 1L)
  lines
}

# ---------------------------------------------------------------- kinds

daily_format <- function(header) {
  codes <- words(substring(header, 2L))
  if (length(codes) >= 3L && codes[1] == "DATE" && codes[2] == "CDAY") {
    return(output_formats()$daily[[codes[3]]])
  }
  NULL
}

# SUMMARY.OUT, or a summary file under another output stem (stem, ".", two
# letters, "S").
summary_name <- function(path) {
  name <- toupper(basename(path))
  name == "SUMMARY.OUT" || grepl("^.{8}\\..{2}S$", name)
}

# Summary records without a title or code line: every line that is not
# blank has the width of the summary record and starts with a number.
records_only_summary <- function(lines) {
  width <- max(output_formats()$summary$record$end)
  filled <- lines[!grepl("^[[:space:]]*$", lines)]
  length(filled) > 0L && all(nchar(sub("[[:space:]]+$", "", filled)) == width &
                               grepl("^ *[0-9]+$", substr(filled, 1L, 3L)))
}

# The kind of output file the lines show: "GROWTH" ... for the daily files,
# "DAILY" for a daily file whose "@" line the reader does not know (which
# then does not read), "SUMMARY", "WBAL", "NBAL", or NA.
kind_of <- function(lines, path = NULL) {
  if (!is.null(path) && summary_name(path) && records_only_summary(lines)) return("SUMMARY")
  first_of <- function(x) if (any(x)) which(x)[1] else Inf
  at <- first_of(startsWith(lines, "@"))
  before <- if (is.finite(at)) lines[seq_len(at)] else lines
  wbal <- first_of(grepl("WATER BALANCE PARAMETERS", before, fixed = TRUE))
  nbal <- first_of(grepl("^[[:space:]]*Initial, DOY", before))
  first <- min(at, wbal, nbal)
  if (first == Inf) return(NA_character_)
  if (first != at) return(if (first == wbal) "WBAL" else "NBAL")
  line <- lines[at]
  if (startsWith(line, "@RP TN ROC")) return("SUMMARY")
  daily <- daily_format(line)
  if (!is.null(daily)) return(daily$kind)
  if (identical(words(line)[1:2], c("@DATE", "CDAY"))) "DAILY" else NA_character_
}

# kind_of() judged from the first bytes of a file; NA for a file that cannot
# be read.
sniff <- function(path) {
  bytes <- tryCatch(file_bytes(path, Inf, sniff_bytes), error = function(e) NULL)
  if (is.null(bytes)) return(NA_character_)
  lines <- tryCatch(bytes_lines(path, bytes), error = function(e) NULL)
  if (is.null(lines)) return(NA_character_)
  if (length(bytes) == sniff_bytes) lines <- lines[-length(lines)] # the last line may be cut
  kind_of(lines, path)
}

output_kind <- function(path) {
  kind <- sniff(path)
  if (identical(kind, "DAILY")) NA_character_ else kind
}

read_output <- function(path, max_bytes = default_max_bytes) {
  path <- as.character(path)
  lines <- bytes_lines(path, file_bytes(path, max_bytes))
  kind <- kind_of(lines, path)
  if (is.na(kind)) {
    stop_format(path, text = paste0("not an output file of Paddy that this reader knows ",
                                    "(no daily or summary \"@\" header line, no water or nitrogen balance report)"))
  }
  table <- switch(kind,
    SUMMARY = read_summary(path, lines),
    WBAL = read_wbal(path, lines),
    NBAL = read_nbal(path, lines),
    read_daily(path, lines)
  )
  attr(table, "kind") <- kind
  attr(table, "path") <- path
  table
}

# ---------------------------------------------------------------- fields

int_pattern <- "^ *-?[0-9]+$"
real_pattern <- function(decimals) {
  if (decimals == 0L) "^ *-?[0-9]+\\.$" else sprintf("^ *-?[0-9]*\\.[0-9]{%d}$", decimals)
}
exponent_pattern <- function(decimals) sprintf("^ *-?0?\\.[0-9]{%d}E[-+][0-9]{2}$", decimals)

# The field texts of records by a record template, one character vector per
# value of the template; what names the layout in messages ("the GROWTH.OUT
# record at full width"), codes the columns of the values. Stops at the first
# record, in file order, that does not fit: a field that is not of its kind
# (an integer, a real with the layout's decimals, asterisks for a value too
# wide), a blank or literal column that holds something else (the fields are
# shifted), a record cut short or one that goes on past the layout.
split_records <- function(path, lines, numbers, template, what, codes = NULL) {
  count <- length(lines)
  bad_item <- rep(NA_integer_, count)
  value_items <- which(template$kind %in% c("I", "F", "E", "A"))
  texts <- vector("list", length(value_items))
  for (k in seq_len(nrow(template))) {
    s <- template$start[k]
    w <- template$width[k]
    kind <- template$kind[k]
    txt <- substr(lines, s, s + w - 1L)
    full <- nchar(txt) == w
    stars <- txt == strrep("*", w)
    ok <- full & switch(kind,
      blank = txt == strrep(" ", w),
      literal = txt == template$text[k],
      I = stars | grepl(int_pattern, txt, perl = TRUE),
      F = stars | grepl(real_pattern(template$decimals[k]), txt, perl = TRUE),
      E = stars | grepl(exponent_pattern(template$decimals[k]), txt, perl = TRUE),
      A = TRUE
    )
    bad_item[!ok & is.na(bad_item)] <- k
    j <- match(k, value_items)
    if (!is.na(j)) texts[[j]] <- txt
  }
  end <- max(template$end)
  long <- is.na(bad_item) & nchar(lines) > end
  bad_item[long] <- 0L
  if (any(!is.na(bad_item))) {
    i <- which(!is.na(bad_item))[1]
    k <- bad_item[i]
    line <- lines[i]
    if (k == 0L) {
      stop_format(path, numbers[i], end + 1L,
                  text = sprintf("the record is longer than its layout (%s)", what))
    }
    s <- template$start[k]
    e <- template$end[k]
    if (nchar(line) < e) {
      stop_format(path, numbers[i], nchar(line) + 1L,
                  text = sprintf("the record ends at column %d, before the end of its layout (%s)", nchar(line), what))
    }
    txt <- substr(line, s, e)
    kind <- template$kind[k]
    if (kind %in% c("blank", "literal")) {
      want <- if (kind == "blank") "a blank" else sprintf("\"%s\"", template$text[k])
      stop_format(path, numbers[i], s, last = e,
                  text = sprintf("\"%s\" where %s belongs: the fields are shifted or damaged (%s)", txt, want, what))
    }
    want <- switch(kind,
      I = "an integer",
      F = sprintf("a number with %d decimals", template$decimals[k]),
      E = sprintf("a number in exponent form with %d decimals", template$decimals[k])
    )
    j <- match(k, value_items)
    holds <- if (!is.null(codes)) sprintf("%s holds \"%s\", not", codes[j], txt) else sprintf("\"%s\" is not", txt)
    stop_format(path, numbers[i], s, last = e, text = sprintf("%s %s (%s)", holds, want, what))
  }
  texts
}

# A column of values from its field texts: integers (I), reals (F, E) or
# trimmed texts (A). Fields of asterisks are missing, and so is -99 in the
# records of the daily and summary files (missing_marks); in the balance
# reports -99 is a sum like any other.
field_values <- function(txt, kind, missing_marks = TRUE) {
  if (kind == "A") return(trimws(txt))
  stars <- startsWith(txt, "*")
  txt[stars] <- NA
  v <- if (kind == "I") as.integer(txt) else as.numeric(txt)
  if (missing_marks) v[!is.na(v) & v == missing_value] <- NA
  v
}

# ---------------------------------------------------------------- dates

years_near <- function(yy, ref) ref + ((yy - ref %% 100 + 50) %% 100) - 50

# Years of a sequence of two-digit years, each within fifty years of the one
# before; the first in 1950..2049.
chain_years <- function(yy) {
  if (!length(yy)) return(yy)
  first <- yy[1] + if (yy[1] >= 50) 1900 else 2000
  step <- ((diff(yy) + 50) %% 100) - 50
  first + cumsum(c(0, step))
}

days_to_dates <- function(years, days) {
  leap <- (years %% 4 == 0 & years %% 100 != 0) | years %% 400 == 0
  ok <- days >= 1 & days <= 365 + leap
  u <- unique(years)
  jan1 <- as.Date(sprintf("%04d-01-01", as.integer(u)))[match(years, u)]
  out <- jan1 + (days - 1)
  out[!ok] <- NA
  out
}

yearday_dates <- function(values, ref_years = NULL) {
  v <- as.numeric(values)
  out <- as.Date(rep(NA_real_, length(v)))
  valid <- !is.na(v) & is.finite(v) & v > 0
  if (!is.null(ref_years)) valid <- valid & !is.na(ref_years)
  if (!any(valid)) return(out)
  iv <- floor(v[valid])
  yy <- (iv %/% 1000) %% 100
  days <- iv %% 1000
  years <- if (is.null(ref_years)) chain_years(yy) else years_near(yy, as.numeric(ref_years)[valid])
  out[valid] <- days_to_dates(years, days)
  out
}

# Dates of a column of YYDDD values; a value above 0 that is no date of its
# year stops the reading, naming the line and the field's columns.
checked_dates <- function(path, values, numbers, field, code, ref_years = NULL) {
  dates <- yearday_dates(values, ref_years)
  ref_ok <- if (is.null(ref_years)) TRUE else !is.na(ref_years)
  bad <- which(!is.na(values) & values > 0 & is.na(dates) & ref_ok)
  if (length(bad)) {
    i <- bad[1]
    stop_format(path, numbers[i], field$start, last = field$end,
                text = sprintf("%s %d is no date (year-day YYDDD, day %d)", code, values[i], values[i] %% 1000))
  }
  dates
}

# ---------------------------------------------------------------- structure

blank_line <- function(lines) grepl("^[[:space:]]*$", lines, perl = TRUE)

# The "@" blocks of a daily or summary file: the line numbers of the "@"
# lines and, for every record, its block. Records follow their "@" line;
# comment lines ("!") lead to an "@" line; a line starting with "*" is a run
# header (run_header, whose text lines match header_text) or the summary
# title; blank lines stand anywhere. Any other line stops the reading.
file_blocks <- function(path, lines, run_header, header_text = NULL) {
  idx <- seq_along(lines)
  first <- substr(lines, 1L, 1L)
  blank <- blank_line(lines)
  at <- first == "@"
  bang <- first == "!"
  star <- first == "*"
  last_at <- cummax(ifelse(at, idx, 0L))
  last_break <- cummax(ifelse(bang | star, idx, 0L))
  text <- !blank & !at & !bang & !star
  record <- text & last_at > last_break
  filled <- which(!blank)
  after <- c(filled[-1], NA)[match(idx, filled)] # the next line that is not blank
  for (i in which(bang)) {
    if (is.na(after[i]) || !(first[after[i]] %in% c("!", "@"))) {
      stop_format(path, i, 1L, text = "a comment line that no \"@\" line follows")
    }
  }
  for (i in which(star)) {
    if (!grepl(run_header, lines[i])) stop_format(path, i, 1L, text = "a \"*\" line that is no run header")
  }
  for (i in which(text & !record)) {
    under_header <- last_break[i] > 0L && star[last_break[i]]
    if (!under_header || is.null(header_text) || !grepl(header_text, lines[i])) {
      stop_format(path, i, 1L, text = "neither a record under an \"@\" line nor a header line")
    }
  }
  heads <- which(at)
  list(heads = heads, records = which(record), block = match(last_at[record], heads))
}

# ---------------------------------------------------------------- daily files

run_header <- "^\\*RUN "
run_header_text <- "^ (MODEL|EXPERIMENT|TREATMENT) "

read_daily <- function(path, lines) {
  blocks <- file_blocks(path, lines, run_header, run_header_text)
  if (!length(blocks$heads)) stop_format(path, text = "no \"@\" header line")
  layouts <- character(length(blocks$heads))
  kind <- NULL
  for (b in seq_along(blocks$heads)) {
    h <- blocks$heads[b]
    fmt <- daily_format(lines[h])
    if (is.null(fmt)) {
      # The third code names the file.
      third <- regexpr("^@[^ ]+ +[^ ]+ +", lines[h])
      stop_format(path, h, if (third > 0) attr(third, "match.length") + 1L else 1L,
                  text = "an \"@\" line that no output file of Paddy has")
    }
    if (!is.null(kind) && fmt$kind != kind) {
      stop_format(path, h, 1L, text = sprintf("an \"@\" line of another kind of file (%s.OUT)", fmt$kind))
    }
    kind <- fmt$kind
    # Headers are cut to 80 characters when the short records are written.
    at <- sub("[[:space:]]+$", "", lines[h])
    wide <- nchar(at) > 80L
    if (if (wide) at != fmt$header else !startsWith(fmt$header, at)) {
      stop_format(path, h, first_difference(at, fmt$header),
                  text = sprintf("the \"@\" line is not that of %s.OUT %s", fmt$kind,
                                 if (wide) "at full width" else "cut to 80 characters"))
    }
    layouts[b] <- if (wide) "full" else "short"
  }
  # Runs of one layout are read in one go (a sequence of years).
  group <- cumsum(c(TRUE, layouts[-1] != layouts[-length(layouts)]))
  frames <- list()
  for (g in unique(group)) {
    template <- fmt[[layouts[group == g][1]]]
    values <- template$kind %in% c("I", "F", "E", "A")
    codes <- fmt$codes[seq_len(sum(values))]
    records <- blocks$block %in% which(group == g)
    rows <- blocks$records[records]
    what <- sprintf("the %s.OUT record %s, %d columns", kind,
                    if (layouts[group == g][1] == "full") "at full width" else "at short width", max(template$end))
    texts <- split_records(path, lines[rows], rows, template, what, codes)
    cols <- Map(field_values, texts, template$kind[values])
    names(cols) <- codes
    if (length(blocks$heads) > 1L) cols <- c(list(run = blocks$block[records]), cols)
    frames[[length(frames) + 1L]] <- new_frame(cols)
  }
  numbers <- blocks$records
  date_field <- fmt$full[fmt$full$kind == "I", ][1, ]
  table <- bind_rows(frames)
  # One chain of dates over the whole file: a sequence of years goes on from
  # one run to the next.
  if (anyNA(table$DATE)) {
    i <- which(is.na(table$DATE))[1]
    stop_format(path, numbers[i], date_field$start, last = date_field$end, text = "DATE is missing")
  }
  raw <- table$DATE
  table$DATE <- checked_dates(path, raw, numbers, date_field, "DATE")
  bad <- which(is.na(table$DATE))
  if (length(bad)) {
    stop_format(path, numbers[bad[1]], date_field$start, last = date_field$end,
                text = sprintf("DATE %d is no date", raw[bad[1]]))
  }
  table
}

# The first column in which text a differs from text b.
first_difference <- function(a, b) {
  x <- utf8ToInt(a)
  y <- utf8ToInt(b)
  n <- min(length(x), length(y))
  d <- which(x[seq_len(n)] != y[seq_len(n)])
  if (length(d)) d[1] else n + 1L
}

# A data frame of named columns of one length.
new_frame <- function(cols) {
  structure(cols, class = "data.frame", row.names = c(NA_integer_, -length(cols[[1]])))
}

# Rows of data frames one under the other; a column that some lack is
# missing there, and the columns stand in the order they first appear.
bind_rows <- function(frames) {
  if (length(frames) == 1L) return(frames[[1]])
  all <- unique(unlist(lapply(frames, names)))
  like <- lapply(all, function(column) Find(function(f) column %in% names(f), frames)[[column]][0])
  names(like) <- all
  cols <- lapply(all, function(column) {
    parts <- lapply(frames, function(f) {
      if (column %in% names(f)) f[[column]] else rep(like[[column]][NA_integer_], nrow(f))
    })
    do.call(c, parts)
  })
  names(cols) <- all
  new_frame(cols)
}

# ---------------------------------------------------------------- SUMMARY.OUT

summary_title <- "^\\*SUMMARY : "

read_summary <- function(path, lines) {
  fmt <- output_formats()$summary
  template <- fmt$record
  value_kinds <- template$kind[template$kind %in% c("I", "F", "E", "A")]
  if (!any(startsWith(lines, "@")) && records_only_summary(lines)) {
    rows <- which(!blank_line(lines))
    blocks <- list(heads = 0L, records = rows, block = rep(1L, length(rows)))
  } else {
    blocks <- file_blocks(path, lines, summary_title)
    if (!length(blocks$heads)) stop_format(path, text = "no summary code line")
  }
  # Each code names one field, or as many as its group holds.
  widths <- ifelse(fmt$codes %in% names(fmt$groups), fmt$groups[fmt$codes], 1L)
  if (sum(widths) != length(value_kinds)) {
    stop(sprintf("the summary codes name %d fields, its record holds %d", sum(widths), length(value_kinds)))
  }
  last <- cumsum(widths)
  frames <- vector("list", length(blocks$heads))
  for (b in seq_along(blocks$heads)) {
    h <- blocks$heads[b]
    if (h > 0L && !identical(words(substring(lines[h], 2L)), fmt$codes)) {
      given <- words(substring(lines[h], 2L))
      n <- min(length(given), length(fmt$codes))
      wrong <- c(which(given[seq_len(n)] != fmt$codes[seq_len(n)]), n + 1L)[1]
      # The column where the first code that differs begins.
      starts <- gregexpr("[^ ]+", substring(lines[h], 2L))[[1]] + 1L
      column <- if (wrong <= length(starts)) starts[wrong] else nchar(sub(" +$", "", lines[h])) + 1L
      stop_format(path, h, column, text = sprintf("the code line is not that of SUMMARY.OUT (code %d)", wrong))
    }
    rows <- blocks$records[blocks$block == b]
    what <- sprintf("the SUMMARY.OUT record, %d columns", max(template$end))
    field_codes <- rep(fmt$codes, widths)
    texts <- split_records(path, lines[rows], rows, template, what, field_codes)
    cols <- lapply(seq_along(fmt$codes), function(c) {
      fields <- (last[c] - widths[c] + 1L):last[c]
      if (length(fields) == 1L) return(field_values(texts[[fields]], value_kinds[fields]))
      # Several one-digit fields read as one code.
      gsub(" ", "", do.call(paste0, texts[fields]), fixed = TRUE)
    })
    names(cols) <- fmt$codes
    frames[[b]] <- new_frame(cols)
  }
  numbers <- blocks$records
  table <- bind_rows(frames)
  # The start dates follow one another; the other dates of a run lie near its
  # start. A date not set (-99, or 0 for a stage never reached) is missing.
  field_of <- function(code) {
    template[template$kind %in% c("I", "F", "E", "A"), ][last[match(code, fmt$codes)], ]
  }
  start <- fmt$dates[1]
  table[[start]] <- checked_dates(path, table[[start]], numbers, field_of(start), start)
  ref <- as.numeric(format(table[[start]], "%Y"))
  for (code in fmt$dates[-1]) {
    table[[code]] <- checked_dates(path, table[[code]], numbers, field_of(code), code, ref)
  }
  table
}

# ---------------------------------------------------------------- WBAL.OUT

wbal_heading <- "^ {5}WATER BALANCE PARAMETERS$"
wbal_underline <- "^ {5}=+ +--mm--$"

# A block of WBAL.OUT holds, in this order, its heading and underline, the
# two soil water lines, the water balance terms and the final balance; one
# cut short or out of order stops the reading.
read_wbal <- function(path, lines) {
  fmt <- output_formats()$wbal
  run <- integer(0)
  item <- character(0)
  date <- numeric(0)
  value <- numeric(0)
  numbers <- integer(0)
  current <- 0L
  heading <- 0L
  place <- "end" # what the block has come to: heading, soil, terms, end
  soil_lines <- 0L
  out_of_place <- function(n, what) {
    stop_format(path, n, 1L, text = sprintf("%s out of its place in the water balance block of line %d", what, heading))
  }
  cut_short <- function(n) {
    stop_format(path, n, 1L, text = sprintf("the water balance block of line %d ends before its final balance", heading))
  }
  for (n in seq_along(lines)) {
    line <- lines[n]
    if (blank_line(line)) next
    if (grepl(wbal_heading, line)) {
      if (place != "end") cut_short(n)
      current <- current + 1L
      heading <- n
      place <- "heading"
      soil_lines <- 0L
      next
    }
    if (current == 0L) stop_format(path, n, 1L, text = "text before the first water balance heading")
    if (grepl(wbal_underline, line)) {
      if (place != "heading" || soil_lines > 0L) out_of_place(n, "the underline")
      place <- "soil"
      next
    }
    text <- trimws(line)
    if (startsWith(text, "Soil H20 (")) {
      if (place != "soil" || soil_lines == 2L) out_of_place(n, "a soil water line")
      soil_lines <- soil_lines + 1L
      if (soil_lines == 2L) place <- "terms"
      t <- split_records(path, line, n, fmt$soil_water, "the soil water line of WBAL.OUT")
      label <- sprintf("Soil H20 (%s)", trimws(t[[1]]))
      day <- field_values(t[[2]], "I")
      v <- field_values(t[[3]], "F", missing_marks = FALSE)
    } else if (startsWith(text, "Final Balance")) {
      if (place != "terms" || item[length(item)] == "Soil H20 (final)") out_of_place(n, "the final balance")
      place <- "end"
      t <- split_records(path, line, n, fmt$balance, "the final balance line of WBAL.OUT")
      label <- "Final Balance"
      day <- NA
      v <- field_values(t[[1]], "F", missing_marks = FALSE)
    } else {
      if (place != "terms") out_of_place(n, "a water balance term")
      t <- split_records(path, line, n, fmt$term, "a water balance line of WBAL.OUT")
      label <- trimws(t[[1]])
      if (!nzchar(label)) stop_format(path, n, 1L, text = "a water balance value without its name")
      day <- NA
      v <- field_values(t[[2]], "F", missing_marks = FALSE)
    }
    run <- c(run, current)
    item <- c(item, label)
    date <- c(date, day)
    value <- c(value, v)
    numbers <- c(numbers, n)
  }
  if (place != "end") cut_short(length(lines))
  soil <- fmt$soil_water[fmt$soil_water$kind == "I", ]
  table <- data.frame(run = run, item = item, date = checked_dates(path, date, numbers, soil, "the day"),
                      value = value, stringsAsFactors = FALSE)
  attr(table, "unit") <- "mm"
  table
}

# ---------------------------------------------------------------- NBAL.OUT

nbal_rule <- "^ +-+kg N/ha-+$"
nbal_plant_heading <- "^ {5}Plant Component +At Harvest +Senesced +Total$"

# A block of NBAL.OUT holds, in this order, its dates, the rows of initial and
# final N, the plant component heading, the rows of the plant's parts and the
# totals; one cut short or out of order stops the reading.
read_nbal <- function(path, lines) {
  fmt <- output_formats()$nbal
  value_of <- function(t) t$kind %in% c("I", "F", "E", "A")
  plant_values <- fmt$plant[value_of(fmt$plant), ]
  # The columns of a plant component row's values before its total: a total
  # row holds its name there.
  plant_span <- c(plant_values$start[2], plant_values$end[3])
  rows <- list()
  current <- 0L
  section <- ""
  day_index <- c(NA_integer_, NA_integer_) # the run's initial and final day in date_values
  date_lines <- integer(0)
  date_values <- numeric(0)
  add <- function(label, quantity, day, v) {
    rows[[length(rows) + 1L]] <<- list(run = current, section = section, item = label,
                                        quantity = quantity, day = day, value = v)
  }
  heading <- 0L
  counts <- c(balance = 0L, plant = 0L, total = 0L)
  complete <- function(n) {
    if (current > 0L && (section != "plant" || counts[["plant"]] == 0L || counts[["total"]] == 0L)) {
      stop_format(path, n, 1L, text = sprintf("the nitrogen balance block of line %d ends before its totals", heading))
    }
  }
  out_of_place <- function(n, what) {
    stop_format(path, n, 1L, text = sprintf("%s out of its place in the nitrogen balance block of line %d", what, heading))
  }
  for (n in seq_along(lines)) {
    line <- lines[n]
    if (blank_line(line) || grepl(nbal_rule, line)) next
    if (startsWith(trimws(line, "left"), "Initial, DOY")) {
      complete(n)
      t <- split_records(path, line, n, fmt$dates, "the date line of NBAL.OUT")
      current <- current + 1L
      heading <- n
      counts[] <- 0L
      section <- "balance"
      day_index <- length(date_values) + 1:2
      date_lines <- c(date_lines, n, n)
      date_values <- c(date_values, field_values(t[[1]], "I"), field_values(t[[2]], "I"))
      next
    }
    if (current == 0L) stop_format(path, n, 1L, text = "text before the first nitrogen balance heading")
    if (grepl(nbal_plant_heading, line)) {
      if (section != "balance" || counts[["balance"]] == 0L) out_of_place(n, "the plant component heading")
      section <- "plant"
      next
    }
    if (section == "balance") {
      counts[["balance"]] <- counts[["balance"]] + 1L
      t <- split_records(path, line, n, fmt$balance, "a balance line of NBAL.OUT")
      label <- trimws(t[[1]])
      add(label, "initial", day_index[1], field_values(t[[2]], "F", missing_marks = FALSE))
      add(label, "final", day_index[2], field_values(t[[3]], "F", missing_marks = FALSE))
      next
    }
    plant <- tryCatch(split_records(path, line, n, fmt$plant, "a plant component line of NBAL.OUT"),
                      paddy_format_error = function(e) e)
    if (!inherits(plant, "paddy_format_error")) {
      if (counts[["total"]] > 0L) out_of_place(n, "a plant component row")
      counts[["plant"]] <- counts[["plant"]] + 1L
      label <- trimws(plant[[1]])
      add(label, "at harvest", NA_integer_, field_values(plant[[2]], "F", missing_marks = FALSE))
      add(label, "senesced", NA_integer_, field_values(plant[[3]], "F", missing_marks = FALSE))
      add(label, "total", NA_integer_, field_values(plant[[4]], "F", missing_marks = FALSE))
      next
    }
    t <- split_records(path, line, n, fmt$total, "a total line of NBAL.OUT")
    # A name holds no printed value: a plant component row that does not read
    # would otherwise pass as a total row with its values in its name.
    middle <- substr(line, plant_span[1], plant_span[2])
    if (any(grepl("[.*]|^[0-9]+$", words(middle)))) stop(plant)
    if (counts[["plant"]] == 0L) out_of_place(n, "a total row")
    counts[["total"]] <- counts[["total"]] + 1L
    add(trimws(t[[1]]), "total", NA_integer_, field_values(t[[2]], "F", missing_marks = FALSE))
  }
  complete(length(lines))
  dates <- checked_dates(path, date_values, date_lines, fmt$dates[fmt$dates$kind == "I", ][1, ], "DOY")
  column <- function(name, type) vapply(rows, function(r) r[[name]], type)
  table <- data.frame(run = column("run", 0L), section = column("section", ""), item = column("item", ""),
                      quantity = column("quantity", ""), stringsAsFactors = FALSE)
  table$date <- dates[column("day", 0L)]
  table$value <- column("value", 0)
  attr(table, "unit") <- "kg N/ha"
  table
}
