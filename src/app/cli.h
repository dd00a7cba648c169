// The command line around the run: --help, --version, `paddy check` and
// `paddy convert`. Any other first argument goes to the run itself, with its
// four positional arguments as they always were.
#pragma once

#include <string>
#include <vector>

#include "input/experiment.h"
#include "run/run_files.h"
#include "util/console.h"

namespace paddy::run {

// Exit status of `paddy check` when the experiment would not run, and of a
// subcommand called with the wrong arguments.
constexpr int kCheckFailed = 1;
constexpr int kUsageError = 2;

// Runs the program for its command line; returns the exit status.
int Command(int argc, char** argv, util::Console& console);

// `paddy check EXPERIMENT [RUN]`: the fields read from the experiment file,
// section by section, the first field that does not read, and the files a
// run would open. Writes no file and waits for no ENTER. Returns 0 when a run
// would start, kCheckFailed otherwise.
int Check(const std::string& experiment, const std::string& run, const std::string& catalogue,
          util::Console& console);

// `paddy convert FROM TO`: fixed-column to TOML, or TOML to fixed-column, as
// the names end. TO is written whole or not at all. Returns 0, or 99 after a
// reported error.
int Convert(const std::string& from, const std::string& to, const std::string& catalogue,
            util::Console& console);

}  // namespace paddy::run
