// The files of a run: those it reads (the check lists them) and those it
// writes or removes in the working directory, and the rule that keeps the
// second from being one of the first.
#pragma once

#include <string>
#include <vector>

#include "input/experiment.h"

namespace paddy::run {

// A file a run of the experiment would open: what it is, its name as the run
// opens it, whether the run stops without it, and what happens when it is missing.
struct FileCheck {
  std::string what, name;
  bool required;
  std::string whenMissing;
  bool opened = true;           // false: the run does not open the file
  bool phosphorusData = false;  // the chemical data file, with its P fertilizer schedule
};
std::vector<FileCheck> FilesOfRun(const input::Experiment& x);

// The files a year of the run writes, appends to or removes: the output
// files its switches turn on, the summary and the operations record under
// their names (written, or removed when not kept), and the balance reports.
std::vector<std::string> OutputsOfRun(const input::Experiment& x);

// Stops the run ("MRUN" 16, at the output name line of the experiment) when
// a file it writes or removes is one it reads: the experiment file or a file
// of FilesOfRun (those of every year of the sequence), by name or as the
// same file. Output names are built from the
// experiment's data file name, so a chosen output name can fall on its own
// chemical data or measured data file.
void CheckOutputsSpareInputs(const input::Experiment& x);

}  // namespace paddy::run
