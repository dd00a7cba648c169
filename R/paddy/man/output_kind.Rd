\name{output_kind}
\alias{output_kind}
\title{The kind of an output file of Paddy}
\description{
Judges a file from its first lines: \code{"GROWTH"}, \code{"WATER"},
\code{"NITROGEN"}, \code{"FLOOD"}, \code{"PHOSPHOR"}, \code{"PEST"},
\code{"CARBON"}, \code{"SUMMARY"}, \code{"WBAL"} or \code{"NBAL"};
\code{NA} for any other file, and for one that cannot be read.
}
\usage{
output_kind(path)
}
\arguments{
  \item{path}{the file.}
}
