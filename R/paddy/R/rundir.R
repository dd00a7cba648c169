# Every output file of a run directory, or of a batch directory of runs.
#
# A run directory is where the program ran: its output files sit beside the
# inputs, under any output stem. A batch directory holds one run directory
# per run, named after the run; its tables gather all runs, with the run's
# name in a first column "name".

# Python's order of names split into text and numbers: run 2 before run 10.
natural_parts <- function(name) {
  parts <- regmatches(name, gregexpr("[0-9]+|[^0-9]+", name))[[1]]
  if (!length(parts) || grepl("^[0-9]", parts[1])) parts <- c("", parts)
  parts
}

natural_before <- function(a, b) {
  for (i in seq_len(min(length(a), length(b)))) {
    if (a[i] == b[i]) next
    if (i %% 2L == 0L) {
      x <- as.numeric(a[i])
      y <- as.numeric(b[i])
      if (x != y) return(x < y)
    } else {
      # Text compared by its characters' code points, as Python compares.
      x <- utf8ToInt(a[i])
      y <- utf8ToInt(b[i])
      n <- min(length(x), length(y))
      d <- which(x[seq_len(n)] != y[seq_len(n)])
      return(if (length(d)) x[d[1]] < y[d[1]] else length(x) < length(y))
    }
  }
  length(a) < length(b)
}

natural_sort <- function(names) {
  if (length(names) < 2L) return(names)
  parts <- lapply(names, natural_parts)
  # A stable merge sort on the comparison above.
  merge <- function(ix) {
    if (length(ix) < 2L) return(ix)
    half <- length(ix) %/% 2L
    a <- merge(ix[seq_len(half)])
    b <- merge(ix[-seq_len(half)])
    out <- integer(0)
    while (length(a) && length(b)) {
      if (natural_before(parts[[b[1]]], parts[[a[1]]])) {
        out <- c(out, b[1])
        b <- b[-1]
      } else {
        out <- c(out, a[1])
        a <- a[-1]
      }
    }
    c(out, a, b)
  }
  names[merge(seq_along(names))]
}

# Names of the output files of Paddy in a directory, in the order of their
# bytes.
output_files <- function(directory) {
  names <- sort(list.files(directory, all.files = TRUE, no.. = TRUE), method = "radix")
  paths <- file.path(directory, names)
  regular <- !dir.exists(paths) & file.exists(paths)
  # A daily file whose "@" line the reader does not know is one of them: it
  # gives its error instead of going missing.
  names[regular & !is.na(vapply(paths, function(p) if (file.exists(p)) sniff(p) else NA_character_, ""))]
}

# Names of the subdirectories of a batch directory that hold outputs, in
# natural order.
run_directories <- function(directory) {
  names <- list.files(directory, all.files = TRUE, no.. = TRUE)
  names <- names[dir.exists(file.path(directory, names))]
  names <- names[vapply(names, function(n) length(output_files(file.path(directory, n))) > 0L, TRUE)]
  natural_sort(names)
}

read_run <- function(directory, max_bytes = default_max_bytes) {
  directory <- as.character(directory)
  if (!dir.exists(directory)) stop_file(directory, "no such directory")
  files <- output_files(directory)
  if (length(files)) {
    tables <- lapply(files, function(f) read_output(file.path(directory, f), max_bytes))
    names(tables) <- files
    return(tables)
  }
  runs <- run_directories(directory)
  if (!length(runs)) {
    stop_format(directory, text = "no output files of Paddy, and no run directories holding any")
  }
  gathered <- list()
  kinds <- list()
  for (run in runs) {
    tables <- read_run(file.path(directory, run), max_bytes)
    for (f in names(tables)) {
      table <- tables[[f]]
      kinds[[f]] <- attr(table, "kind")
      unit <- attr(table, "unit")
      table <- cbind(data.frame(name = rep(run, nrow(table)), stringsAsFactors = FALSE), table)
      attr(table, "unit") <- unit
      gathered[[f]] <- c(gathered[[f]], list(table))
    }
  }
  result <- lapply(names(gathered), function(f) {
    table <- bind_rows(gathered[[f]])
    attr(table, "kind") <- kinds[[f]]
    attr(table, "path") <- directory
    unit <- attr(gathered[[f]][[1]], "unit")
    if (!is.null(unit)) attr(table, "unit") <- unit
    table
  })
  names(result) <- names(gathered)
  result
}
