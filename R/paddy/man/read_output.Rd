\name{read_output}
\alias{read_output}
\title{Read one output file of Paddy}
\description{
Reads a daily output file (GROWTH.OUT, WATER.OUT, NITROGEN.OUT, FLOOD.OUT,
PHOSPHOR.OUT, PEST.OUT, CARBON.OUT, under any output stem, at full or short
width), SUMMARY.OUT, WBAL.OUT or NBAL.OUT into a data frame. The file is
recognised by its content.
}
\usage{
read_output(path, max_bytes = 256 * 1024^2)
}
\arguments{
  \item{path}{the file.}
  \item{max_bytes}{files larger than this are refused.}
}
\value{
A data frame with the attributes \code{kind} (\code{"GROWTH"}, \dots,
\code{"SUMMARY"}, \code{"WBAL"}, \code{"NBAL"}) and \code{path}.

Daily files: one column per code of the "@" header line (PHOSPHOR.OUT adds
\code{PLAB1}-\code{PLAB5} and \code{PUPT1}-\code{PUPT5}); integer fields as
integers, reals as doubles; \code{DATE} of class \code{Date}. Runs appended
to one file (a sequence of years, or invocations one after another) get a
first column \code{run}, 1, 2, \dots in the order of the file.

SUMMARY.OUT: one row per season under the codes of its code line (\code{ROC}
is one text of three digits); the dates SDAT, PDAT, ADAT, MDAT and HDAT of
class \code{Date}.

WBAL.OUT: rows \code{run, item, date, value} (mm, attribute \code{unit});
NBAL.OUT: rows \code{run, section, item, quantity, date, value} (kg N/ha),
one per printed value.

Fields of -99, and fields filled with asterisks (a value too wide for its
field), are \code{NA}. Two-digit years: the first date of a file lies in
1950..2049, each following date within fifty years of the one before (the
summary's dates of a season near its start).
}
\section{Errors}{
A record that does not fit its layout column for column (a character added
or removed, a record cut short, a value that is not a number of its field's
kind, a fraction in an integer field), an "@" line the reader does not know
or in the wrong order, or a file that is no output of Paddy, gives an error
of class \code{paddy_format_error} whose message names the file, line and
columns; its fields \code{file}, \code{line} and \code{column} hold them. A
file that is missing, a directory, a pipe or a device, empty, or larger
than \code{max_bytes} gives an error of class \code{paddy_file_error} before
anything is read.
}
\examples{
\dontrun{
growth <- read_output("GROWTH.OUT")
plot(LAID ~ DATE, data = growth, type = "l")
}
}
