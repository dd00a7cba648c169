\name{read_run}
\alias{read_run}
\title{Read every output file of a run or batch directory}
\description{
Reads every output file of Paddy in a run directory, or, for a batch
directory (one run directory per run), each file name's tables of all runs
in one.
}
\usage{
read_run(directory, max_bytes = 256 * 1024^2)
}
\arguments{
  \item{directory}{a run directory or a batch directory.}
  \item{max_bytes}{files larger than this are refused.}
}
\value{
A named list of data frames (see \code{\link{read_output}}), by file name in
the order of their bytes. For a batch directory each data frame has a first
column \code{name}, the run's directory name, with the runs in natural order
(run 2 before run 10). A directory with no output files and no run
directories holding any gives a \code{paddy_format_error}.
}
\examples{
\dontrun{
outputs <- read_run("scratch/example")
names(outputs)
summary <- read_run("batch")[["SUMMARY.OUT"]]
}
}
