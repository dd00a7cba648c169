# Column layouts of Paddy's fixed-column records, read from their layout
# text ("2(1X,I5),1X,F5.1"): where every value, literal text and blank of a
# record stands, which is all the reader needs to take a record apart and to
# tell a record that does not fit its layout.

# The top-level items of a layout text; commas inside quotes and groups stay.
layout_split <- function(text) {
  chars <- strsplit(text, "", fixed = TRUE)[[1]]
  items <- character(0)
  depth <- 0L
  quote <- ""
  cur <- character(0)
  for (ch in chars) {
    if (nzchar(quote)) {
      cur <- c(cur, ch)
      if (ch == quote) quote <- ""
    } else if (ch == "'" || ch == "\"") {
      quote <- ch
      cur <- c(cur, ch)
    } else if (ch == "(") {
      depth <- depth + 1L
      cur <- c(cur, ch)
    } else if (ch == ")") {
      depth <- depth - 1L
      if (depth < 0L) stop(sprintf("unbalanced ')' in layout \"%s\"", text), call. = FALSE)
      cur <- c(cur, ch)
    } else if (ch == "," && depth == 0L) {
      items <- c(items, trimws(paste(cur, collapse = "")))
      cur <- character(0)
    } else {
      cur <- c(cur, ch)
    }
  }
  if (nzchar(quote) || depth != 0L) {
    stop(sprintf("unclosed quote or group in layout \"%s\"", text), call. = FALSE)
  }
  items <- c(items, trimws(paste(cur, collapse = "")))
  items[nzchar(items)]
}

# The items of a layout with every group written out.
layout_expand <- function(text) {
  out <- character(0)
  for (item in layout_split(text)) {
    m <- regmatches(item, regexec("^([0-9]*)\\((.*)\\)$", item))[[1]]
    if (length(m)) {
      times <- if (nzchar(m[2])) as.integer(m[2]) else 1L
      out <- c(out, rep(layout_expand(m[3]), times))
    } else {
      out <- c(out, item)
    }
  }
  out
}

# Every part of a record the layout text describes, left to right, as a data
# frame: kind ("I" integer, "F" real, "E" real in exponent form, "A" text,
# "literal" a quoted text, "blank" columns the layout leaves blank), start
# (1-based first column), width, decimals (of F and E items), record (1, 2,
# ... across "/") and text (of a literal). A text at its own length ("A")
# reaches up to the column of the T item that follows it (width 0 when none
# follows). Malformed layouts stop with an error.
layout_items <- function(text) {
  kind <- character(0)
  start <- integer(0)
  width <- integer(0)
  decimals <- integer(0)
  record <- integer(0)
  literal <- character(0)
  add <- function(k, s, w, d = NA_integer_, lit = NA_character_) {
    kind <<- c(kind, k)
    start <<- c(start, s)
    width <<- c(width, w)
    decimals <<- c(decimals, d)
    record <<- c(record, rec)
    literal <<- c(literal, lit)
  }
  col <- 1L
  rec <- 1L
  open_text <- 0L # index of a text at its own length waiting for its end
  for (item in layout_expand(text)) {
    first <- substr(item, 1L, 1L)
    if (first == "'" || first == "\"") {
      lit <- substr(item, 2L, nchar(item) - 1L)
      add("literal", col, nchar(lit), lit = lit)
      col <- col + nchar(lit)
      next
    }
    if (item == "/") {
      col <- 1L
      rec <- rec + 1L
      next
    }
    if (item == "$") next
    m <- regmatches(toupper(item), regexec("^([0-9]*)([IFEAXT])([0-9]*)(\\.([0-9]+))?$", toupper(item)))[[1]]
    if (!length(m)) stop(sprintf("unknown item \"%s\" in layout \"%s\"", item, text), call. = FALSE)
    count <- if (nzchar(m[2])) as.integer(m[2]) else 1L
    letter <- m[3]
    w <- if (nzchar(m[4])) as.integer(m[4]) else NA_integer_
    d <- if (nzchar(m[6])) as.integer(m[6]) else NA_integer_
    if (letter == "X") {
      add("blank", col, count)
      col <- col + count
    } else if (letter == "T") {
      if (is.na(w)) stop(sprintf("item \"%s\" has no column in layout \"%s\"", item, text), call. = FALSE)
      if (open_text > 0L) {
        width[open_text] <- max(0L, w - start[open_text])
        open_text <- 0L
      } else if (w > col) {
        add("blank", col, w - col)
      }
      col <- w
    } else if (is.na(w) && letter != "A") {
      stop(sprintf("item \"%s\" has no width in layout \"%s\"", item, text), call. = FALSE)
    } else if (is.na(w)) {
      add("A", col, 0L)
      open_text <- length(kind)
    } else {
      for (i in seq_len(count)) {
        add(letter, col, w, if (letter %in% c("F", "E")) d else NA_integer_)
        col <- col + w
      }
    }
  }
  data.frame(kind = kind, start = start, width = width, decimals = decimals,
             record = record, text = literal, stringsAsFactors = FALSE)
}

# The value items (I, F, E, A) of a layout, in order.
layout_fields <- function(text) {
  items <- layout_items(text)
  items <- items[items$kind %in% c("I", "F", "E", "A"), , drop = FALSE]
  rownames(items) <- NULL
  items
}

# The parts of the line that holds the first `values` values of a layout: a
# record stops after its last value, so the literals and blanks that follow
# it are not written. A layout of several records ("/") must hold its values
# in one of them, the line read; the others are the empty or heading lines
# around it.
record_template <- function(text, values = NULL) {
  items <- layout_items(text)
  holding <- unique(items$record[items$kind %in% c("I", "F", "E", "A")])
  if (length(holding) != 1L) stop(sprintf("layout \"%s\" holds values in %d records", text, length(holding)), call. = FALSE)
  items <- items[items$record == holding, , drop = FALSE]
  value <- which(items$kind %in% c("I", "F", "E", "A"))
  if (is.null(values)) values <- length(value)
  if (values < 1L || values > length(value)) {
    stop(sprintf("layout \"%s\" holds %d values, not %d", text, length(value), values), call. = FALSE)
  }
  items <- items[seq_len(value[values]), , drop = FALSE]
  items <- items[items$width > 0L | items$kind == "A", , drop = FALSE]
  rownames(items) <- NULL
  items$end <- items$start + items$width - 1L
  items
}
