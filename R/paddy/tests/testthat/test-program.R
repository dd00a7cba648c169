# The reader on the program's own outputs: every daily file at full and
# short width, another output stem with a sequence of years, invocations
# appended to the same files, and a batch directory.

test_that("every daily file of the program at both widths", {
  skip_without_checkout()
  wide <- example_run("wide")
  short <- example_run("short")
  counts <- list(GROWTH = c(35, 13), WATER = c(39, 13), NITROGEN = c(42, 13), FLOOD = c(19, 19),
                 CARBON = c(36, 13), PHOSPHOR = c(31, 13), PEST = c(28, 16))
  for (kind in names(counts)) {
    name <- paste0(kind, ".OUT")
    w <- read_output(file.path(wide, name))
    s <- read_output(file.path(short, name))
    expect_identical(c(attr(w, "kind"), attr(s, "kind")), c(kind, kind))
    expect_identical(c(ncol(w), ncol(s)), as.integer(counts[[kind]]), label = name)
    expect_true(nrow(w) > 0 && nrow(w) == nrow(s), label = name)
    expect_matches_text(w, file.path(wide, name))
    expect_matches_text(s, file.path(short, name))
    # The short record holds the first columns of the full one (DRNC
    # unrounded in the short WATER.OUT).
    same <- setdiff(names(s), "DRNC")
    expect_equal(s[same], w[same], ignore_attr = TRUE, label = name)
  }
  expect_type(read_output(file.path(short, "WATER.OUT"))$DRNC, "double")
  expect_type(read_output(file.path(wide, "WATER.OUT"))$DRNC, "integer")
})

test_that("an output stem and a sequence of years", {
  skip_without_checkout()
  tables <- read_run(example_run("sequence"))
  expect_true("TLDS0101.RIG" %in% names(tables))
  expect_false("GROWTH.OUT" %in% names(tables))
  growth <- tables[["TLDS0101.RIG"]]
  expect_identical(attr(growth, "kind"), "GROWTH")
  # The second year's run header ("*RUN  2") starts the second run.
  first <- vapply(split(growth$DATE, growth$run), function(d) format(min(d)), "", USE.NAMES = FALSE)
  expect_identical(first, c("2001-01-26", "2002-01-26"))
  expect_identical(tables[["TLDS0101.RIS"]]$RP, 1:2)
  expect_identical(as.vector(table(tables[["WBAL.OUT"]]$run)), c(16L, 16L)) # the balance keeps its name
})

test_that("two invocations appended to the same files read as two runs", {
  skip_without_checkout()
  once <- read_run(example_run("wide"))
  twice <- read_run(example_run("twice"))
  for (name in c("GROWTH.OUT", "WATER.OUT", "NITROGEN.OUT", "FLOOD.OUT", "PHOSPHOR.OUT")) {
    t <- twice[[name]]
    expect_identical(names(t)[1], "run", label = name)
    expect_identical(as.vector(table(t$run)), rep(nrow(once[[name]]), 2L), label = name)
    # The same season twice: the dates do not go on to the next century.
    expect_identical(t$DATE[t$run == 2L], once[[name]]$DATE, label = name)
  }
  expect_identical(nrow(twice[["SUMMARY.OUT"]]), 1L) # the summary starts afresh with run 1
  expect_identical(as.vector(table(twice[["NBAL.OUT"]]$run)), c(60L, 60L))
})

test_that("a batch directory: every file name's tables of all runs, in natural order", {
  skip_without_checkout()
  example <- example_run("wide")
  batch <- file.path(tempfile("batch-"), "batch")
  for (name in c("10", "2", "dry")) {
    dir.create(file.path(batch, name), recursive = TRUE)
    file.copy(list.files(example, full.names = TRUE), file.path(batch, name))
  }
  writeLines("name,status", file.path(batch, "summary.csv"))
  tables <- read_run(batch)
  growth <- tables[["GROWTH.OUT"]]
  expect_identical(names(growth)[1:2], c("name", "DATE"))
  expect_identical(unique(growth$name), c("2", "10", "dry"))
  expect_identical(nrow(growth), 3L * nrow(read_output(file.path(example, "GROWTH.OUT"))))
  expect_identical(tables[["SUMMARY.OUT"]]$name, c("2", "10", "dry"))
  expect_identical(attr(tables[["WBAL.OUT"]], "unit"), "mm")
  expect_error(read_run(in_root("examples", "lowland")), "no output files", class = "paddy_format_error")
})
