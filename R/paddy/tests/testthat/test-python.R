# The strong check: the same data frames as the Python reader on the same
# files, column by column (names, order, types and every value), on the
# outputs of the end-to-end cases and of fresh runs of the program, and for
# run and batch directories.

test_that("every output of the cases reads as the Python reader reads it", {
  skip_without_checkout()
  skip_without_pandas()
  files <- case_files()
  python <- python_tables(files)
  expect_identical(length(python), length(files))
  for (py in python) expect_same_as_python(read_output(py$path), py, py$path)
})

test_that("fresh runs at both widths, a sequence under a stem and appended runs read as in Python", {
  skip_without_checkout()
  skip_without_pandas()
  dirs <- vapply(c("wide", "short", "sequence", "twice"), example_run, "")
  python <- python_tables(unname(dirs))
  tables <- unlist(lapply(dirs, read_run), recursive = FALSE)
  expect_identical(length(python), length(tables))
  for (i in seq_along(python)) {
    py <- python[[i]]
    expect_identical(names(tables)[i], paste0(names(dirs)[match(py$path, dirs)], ".", py$key))
    expect_same_as_python(tables[[i]], py, paste(py$path, py$key))
  }
})

test_that("a batch directory reads as in Python, with the runs' names first", {
  skip_without_checkout()
  skip_without_pandas()
  batch <- file.path(tempfile("batch-"), "batch")
  for (name in c("10", "2", "dry")) {
    dir.create(file.path(batch, name), recursive = TRUE)
    file.copy(list.files(example_run("wide"), full.names = TRUE), file.path(batch, name))
  }
  writeLines("name,status", file.path(batch, "summary.csv"))
  python <- python_tables(batch)
  tables <- read_run(batch)
  expect_identical(names(tables), vapply(python, function(p) p$key, "", USE.NAMES = FALSE))
  for (py in python) expect_same_as_python(tables[[py$key]], py, py$key)
})
