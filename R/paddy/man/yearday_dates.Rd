\name{yearday_dates}
\alias{yearday_dates}
\title{Dates of year-day values}
\description{
Turns YYDDD values (two-digit year times 1000 plus the day of the year) into
dates. Values of 0 or below, missing values and impossible days are
\code{NA}.
}
\usage{
yearday_dates(values, ref_years = NULL)
}
\arguments{
  \item{values}{numbers YYDDD.}
  \item{ref_years}{without it the values are a sequence in time: the first
    lies in 1950..2049, each following within fifty years of the one before.
    With it (four-digit years, one per value) each value takes the century
    nearest to its reference year.}
}
\value{A vector of class \code{Date}.}
\examples{
yearday_dates(c(99365, 1, 2))  # 1999-12-31 2000-01-01 2000-01-02
}
