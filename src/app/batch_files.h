// The batch's own names and files: the names it keeps in its directories,
// the limits of what it reads, and reading, writing and looking at files
// without following a link planted at a name.
#pragma once

#include <atomic>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/error.h"

namespace paddy::run::batch {

namespace fs = std::filesystem;

constexpr std::string_view kExperimentNameFile = "experiment-name.txt";
constexpr std::string_view kParallelLog = "parallel.log";  // the joblog the suggested command keeps
constexpr std::string_view kSlurmLogs = "slurm-logs";      // the array tasks' own output
// A link in the output directory to the base's directory: the runs' links
// to their inputs go through it, so they stay short (a short link lives in
// its directory entry, a long one costs the file system a block).
constexpr std::string_view kBaseLink = ".base-dir";

constexpr std::string_view kNameColumn = "name";
constexpr std::string_view kOk = "ok";
constexpr std::string_view kNotRun = "not run";
constexpr std::string_view kStale = "stale (its experiment or an input changed after it ran)";
constexpr std::string_view kInputsTag = "inputs ";  // the status file's line of the inputs' hash

// The most each kind of file may hold for the batch to read it: a run table
// of a million runs is some 60 MB; an experiment some hundred kilobytes; a
// SUMMARY.OUT 300 bytes a year; the status, the marker and the experiment's
// name a line or two. A prepared batch's runs.csv, read a record at a time,
// may be of any length; each of its records is held to kTableLimit.
constexpr std::size_t kTableLimit = std::size_t{64} << 20;
constexpr std::size_t kExperimentLimit = std::size_t{4} << 20;
constexpr std::size_t kSummaryLimit = std::size_t{64} << 20;
constexpr std::size_t kLineFileLimit = std::size_t{64} << 10;

// The file at `path` whole; a BatchError naming it when it cannot be read.
std::string ReadWhole(const fs::path& path, std::size_t limit);

// The lines of a text without their line ends (LF or CRLF).
std::vector<std::string> SplitLines(const std::string& text);

// The first line of a small file of the batch, or "" when it cannot be read.
std::string FirstLine(const fs::path& path);

// Replaces a file of the batch whole: a batch stopped meanwhile never leaves
// it half written.
void WriteWhole(const fs::path& path, std::string_view text);

// Writes `text` to `path` in place, for files whose partial form does no
// harm, never through a link planted at the name; a file there already is
// replaced, or when `fresh` refused.
void WriteStraight(const fs::path& path, std::string_view text, bool fresh = false);

// What lies at a name, links not followed.
bool IsRealDirectory(const fs::path& p);

bool IsRealFile(const fs::path& p);
bool IsLink(const fs::path& p);

// Removes the regular file or link at `p`; what is not there is no fault.
void RemoveEntry(const fs::path& p);

// A control character: below 32, or DEL.
bool IsControl(char c);

// A text as a message shows it: control characters written as \n, \t, \xHH.
std::string Visible(std::string_view s);

// The whole number of 1 or more that `text` is, in decimal digits alone;
// nothing for any other text or one too large for T.
template <class T>
std::optional<T> CountOf(std::string_view text) {
  T n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

// A line of a run's console without the blanks at its ends.
std::string Trimmed(std::string_view s);

// Calls work(i) for every i below n on up to `threads` threads; `work` must
// not throw (it keeps its failures for the caller).
template <class Work>
void ForEachParallel(std::size_t n, int threads, Work work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < n; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < threads && static_cast<std::size_t>(k) < n; ++k) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

// A report of the program in one line: its catalogue key and number, the
// first line of its explanation and the field or key it names.
std::string Explained(const util::FatalError& e, const std::string& catalogue);

}  // namespace paddy::run::batch
