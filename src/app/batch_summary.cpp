// Season records, reasons of failed runs, summary.csv and --collect.
#include "app/batch_summary.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/batch.h"
#include "app/batch_patch.h"
#include "app/batch_rundir.h"
#include "app/batch_table.h"
#include "output/layouts.h"
#include "output/summary_layout.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/text.h"
#include "util/whole_file.h"

namespace paddy::run::batch {

// The codes come from parsing an empty line, so they follow the order in which SummaryRecords gets
// the values of a real line. The header, the blank cells of a run without records and the places
// of the date columns all rest on this one order.
SummaryColumns SummaryColumnsOf() {
  SummaryColumns s;
  for (const output::SummaryField& f : output::SummaryFields("")) s.codes.push_back(f.code);
  return s;
}

// An empty name, or a file that cannot be read within kSummaryLimit, gives no records rather than
// an error; SummaryWriter::add then writes one row of blanks for the run.
std::vector<std::vector<std::string>> SummaryRecords(const fs::path& dir, const std::string& summary,
                                                     const SummaryColumns&) {
  std::vector<std::vector<std::string>> records;
  std::string text;
  if (summary.empty() ||
      util::ReadWholeFile((dir / summary).string(), kSummaryLimit, text) != util::ReadOutcome::kRead)
    return records;
  for (std::string& line : SplitLines(text)) {
    // The '\r' of a CRLF line end goes first, or it would end up in the line's last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The test for a blank line stands first, so that line[0] is looked at only when there is one.
    // Lines that begin with '*', '!' or '@' are not records.
    if (util::Trim(line).empty() || line[0] == '*' || line[0] == '!' || line[0] == '@') continue;
    std::vector<std::string> values;
    for (output::SummaryField& f : output::SummaryFields(line)) values.push_back(std::move(f.text));
    records.push_back(std::move(values));
  }
  return records;
}

// Works backwards from the end of the console, so the last report wins when there are several. The
// line with the error key anchors the report; the explanation is the block of lines right above
// it, and its number is found by matching that block against the catalogue.
std::string ReasonInConsole(const std::string& console, const std::string& catalogue) {
  std::vector<std::string> lines = SplitLines(console);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  constexpr std::string_view kKeyTag = "Error key: ", kFileTag = " File: ", kLineTag = "   Line: ";
  constexpr std::string_view kPrompt = "Please press < ENTER > key to continue";
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::string& l = lines[k];
    const std::size_t keyAt = l.find(kKeyTag);
    // The key's line takes two forms: with file and line, or with the key alone at its start.
    // Another line that merely mentions the key's tag is passed over.
    const bool located = l.rfind(kFileTag, 0) == 0 && l.find(kLineTag) != std::string::npos;
    if (keyAt == std::string::npos || !(located || l.rfind(" Error key: ", 0) == 0)) continue;
    const std::string key = Trimmed(std::string_view(l).substr(keyAt + kKeyTag.size()));
    std::string where;
    if (located) {
      const std::size_t lineAt = l.find(kLineTag);
      where = " (" + Trimmed(l.substr(kFileTag.size(), lineAt - kFileTag.size())) + " line " +
              Trimmed(l.substr(lineAt + kLineTag.size(), keyAt - lineAt - kLineTag.size())) + ")";
    }
    // The explanation: the lines after the blank line above.
    std::size_t first = k;
    while (first > 0 && !util::Trim(lines[first - 1]).empty()) --first;
    std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                   lines.begin() + static_cast<std::ptrdiff_t>(k));
    std::string number = "?", field;
    // Here the report printed its number itself, after the colon, so it is taken from there. The
    // first line is replaced because it becomes the text of the reason below.
    if (!block.empty() && block[0].find("Unknown ERROR.") != std::string::npos) {
      number = Trimmed(block[0].substr(block[0].find(':') + 1));
      block[0] = "no explanation in the catalogue";
    }
    // Entries under the report's own key are tried before those under "MISC", which is looked at
    // only while the number is still "?".
    for (std::string_view under : {std::string_view(key), std::string_view("MISC")}) {
      for (const util::CatalogueEntry& e : util::CatalogueEntries(catalogue, under)) {
        std::vector<std::string> text = SplitLines(e.text);
        // An entry matches when all its lines equal the first lines of the block. An empty entry
        // must be passed over, since it would match any block.
        if (text.empty() || text.size() > block.size() ||
            !std::equal(text.begin(), text.end(), block.begin()))
          continue;
        number = std::to_string(e.number);
        // What the block holds beyond the explanation starts with the field: with an entry of two
        // lines and a block of three, the third line is the field.
        if (block.size() > text.size()) field = Trimmed(block[text.size()]);
        break;
      }
      if (number != "?") break;
    }
    std::string reason = key + " " + number;
    if (!block.empty()) reason += ": " + Trimmed(block[0]);
    if (!field.empty()) reason += "; " + field;
    return reason + where;
  }
  // No report was found: the last line that says something stands in for the reason. The bell and
  // the prompt to press ENTER are passed over, as they would hide the message above them.
  for (std::size_t k = lines.size(); k-- > 0;) {
    std::string l = Trimmed(lines[k]);
    if (!l.empty() && l != "\a" && l.find(kPrompt) == std::string::npos) return l;
  }
  return {};
}

// Gives the form ReasonInConsole gives, but from the fields of the error: key "K", number 3,
// message "Bad" and field "X" make "K 3: Bad; X", followed by the file and line when there is a
// file.
std::string ReasonOfError(const paddy::Error& error, const std::string& console) {
  // Skips leading blanks and line ends, then takes one line. Without a further '\n' the count
  // passed to substr is larger than the text, and substr stops at its end.
  const auto firstLine = [](const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \n");
    return from == std::string::npos ? std::string()
                                     : Trimmed(text.substr(from, text.find('\n', from) - from));
  };
  // Without a key there is no number to tell: the last line of the error's text that is not blank
  // is the reason, and the console is searched only when the text has none.
  if (error.key.empty()) {
    std::vector<std::string> lines = SplitLines(error.text);
    for (std::size_t k = lines.size(); k-- > 0;)
      if (!Trimmed(lines[k]).empty()) return Trimmed(lines[k]);
    return ReasonInConsole(console, {});
  }
  // A number the catalogue does not hold is printed with a blank line after
  // it, so the console tells no number, and of the report only its field.
  const std::string message = firstLine(error.message);
  // An empty message means the number is shown as "?", and the field then follows a colon instead
  // of a semicolon: "K ?: X".
  std::string reason = error.key + " " + (message.empty() ? std::string("?") : std::to_string(error.number));
  if (!message.empty()) reason += ": " + message;
  if (!error.field.empty()) reason += (message.empty() ? ": " : "; ") + firstLine(error.field);
  if (!Trimmed(error.file).empty())
    reason += " (" + Trimmed(error.file) + " line " + std::to_string(error.line) + ")";
  return reason;
}

// Sorts the status by its prefix. A status that does not begin with "failed (" has no reason; only
// an exit status needs the console file, since the other failures carry their reason in the status
// itself.
std::string ReasonOf(const fs::path& dir, const std::string& status, const std::string& catalogue) {
  constexpr std::string_view kFailed = "failed (", kSignal = "failed (signal ",
                             kExit = "failed (exit status ";
  if (status.rfind(kFailed, 0) != 0) return {};
  if (status.rfind(kSignal, 0) == 0) {
    int sig = 0;
    // Reading stops at the first character that is no digit, so "failed (signal 9)" gives 9.
    // Without digits sig stays 0 and no name is looked up.
    std::from_chars(status.data() + kSignal.size(), status.data() + status.size(), sig);
    const char* name = sig > 0 ? ::strsignal(sig) : nullptr;
    return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
  }
  // Neither a signal nor an exit status: the text between the brackets is the reason, without the
  // closing one, which is the status's last character.
  if (status.rfind(kExit, 0) != 0) return status.substr(kFailed.size(), status.size() - kFailed.size() - 1);
  std::string console;
  if (util::ReadWholeFile((dir / kConsoleFile).string(), kSummaryLimit, console) != util::ReadOutcome::kRead)
    return "its console output cannot be read";
  return ReasonInConsole(console, catalogue);
}

RunResult ResultOf(const fs::path& dir, const std::string& summary, const SummaryColumns& cols,
                   const std::string& status, const std::string& catalogue, const std::string& treatment) {
  RunResult r;
  // An empty status, as of a directory without a status file, becomes kNotRun, so the tests below
  // and the summary see one value for it.
  r.status = status.empty() ? std::string(kNotRun) : status;
  // A failed run keeps the records it wrote before it failed; only those of a run not run or stale
  // are left out, as they would not belong to the present experiment.
  if (r.status != kNotRun && r.status != kStale) r.records = SummaryRecords(dir, summary, cols);
  r.reason = ReasonOf(dir, r.status, catalogue);
  r.treatment = treatment;
  return r;
}

namespace {

// (bytes) The text a spool holds in memory before it goes on in a file.
constexpr std::size_t kSpoolKept = std::size_t{1} << 20;

}  // namespace

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
}

// Keeps one order: what is in the file comes before what is in kept_. Text collects in memory and
// moves to the file once 1 MiB is there; after a failed write unwritable_ stays set and everything
// later stays in memory.
void Spool::append(std::string_view text) {
  kept_.append(text);
  if (kept_.size() < kSpoolKept || unwritable_) return;
  if (fd_ < 0) {
    // Made and unlinked at once (mkstemp in the temporary directory).
    if (std::FILE* f = std::tmpfile()) {
      // fclose closes the stream's own descriptor; the duplicate keeps the nameless file alive
      // until the destructor closes it.
      fd_ = ::dup(::fileno(f));
      std::fclose(f);
    }
  }
  std::size_t done = 0;
  while (fd_ >= 0 && done < kept_.size()) {
    const ssize_t n = ::write(fd_, kept_.data() + done, kept_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Also true when no file could be made: done is then 0 and nothing is erased. After a partial
  // write only the part that reached the file leaves memory, so no text is lost or told twice.
  unwritable_ = done < kept_.size();
  kept_.erase(0, done);
}

// The file's part goes out first, in blocks of 64 KiB, then the part still in memory, which was
// appended later.
void Spool::writeTo(util::Console& console) {
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0) {
    std::string block(std::size_t{1} << 16, '\0');
    for (;;) {
      const ssize_t n = ::read(fd_, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      console.write(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
  }
  console.write(kept_);
}

// Keeps a reference to `cols`, which must outlive the writer. The order of the header's cells is
// the order in which add() fills a row; a change to one needs the same change in the other.
SummaryWriter::SummaryWriter(const fs::path& out, const std::vector<std::string>& inputHeader,
                             const SummaryColumns& cols)
    : out_(out), cols_(cols), file_((out / kSummaryFile).string()) {
  std::vector<std::string> header = inputHeader;
  header.emplace_back("status");
  header.insert(header.end(), cols.codes.begin(), cols.codes.end());
  // Beyond the columns of SUMMARY.OUT: why a run failed, the treatment name
  // uncut, and the dates as ISO dates.
  header.emplace_back("reason");
  header.emplace_back("treatment_name");
  // The SUMMARY.OUT dates also as ISO dates, in the columns <code>_DATE.
  for (std::string_view code : output::SummaryDateCodes()) {
    auto at = std::find(cols.codes.begin(), cols.codes.end(), code);
    if (at == cols.codes.end()) continue;
    // The place within the codes, not within the row: add() uses it as an index into a record. A
    // date code that is no column gets neither a place nor a header cell, so both stay in step.
    dateColumns_.push_back(static_cast<std::size_t>(at - cols.codes.begin()));
    header.push_back(std::string(code) + "_DATE");
  }
  AppendCsvRow(csv_, header);
  file_.append(csv_);
}

// `inputs` must hold at least the run's name. Counts and reasons are noted once per run, while the
// rows are one per record, so a run of three years adds three rows but counts once.
void SummaryWriter::add(const std::vector<std::string>& inputs, const RunResult& r) {
  ++total_;
  if (r.status != kOk) {
    // Looks at failed_ before it is raised: the first name goes in bare, each later one with a
    // comma before it.
    failedNames_.append(failed_ == 0 ? inputs[0] : ", " + inputs[0]);
    ++failed_;
  }
  if (!r.reason.empty()) reasons_.append("   " + inputs[0] + ": " + r.reason + "\n");
  // Filled only for a run without records, with one blank per code, so that its single row is as
  // wide as the header.
  const std::vector<std::string> blanks(r.records.empty() ? cols_.codes.size() : 0);
  const std::size_t years = std::max<std::size_t>(r.records.size(), 1);
  csv_.clear();
  for (std::size_t y = 0; y < years; ++y) {
    const std::vector<std::string>& rec = r.records.empty() ? blanks : r.records[y];
    cells_ = inputs;
    cells_.push_back(r.status);
    cells_.insert(cells_.end(), rec.begin(), rec.end());
    cells_.push_back(r.reason);
    cells_.push_back(r.treatment);
    for (std::size_t c : dateColumns_) {
      int date = 0;
      const std::string& v = rec[c];
      auto p = std::from_chars(v.data(), v.data() + v.size(), date);
      // The date must be the whole cell: "12.5" is read only up to the point, so it gives a blank
      // cell, as an empty value does.
      cells_.push_back(!v.empty() && p.ec == std::errc() && p.ptr == v.data() + v.size() ? util::IsoDate(date)
                                                                                         : std::string());
    }
    AppendCsvRow(csv_, cells_);
  }
  file_.append(csv_);
}

// The names and reasons are told even when the summary could not be put in place. That failure
// also decides the exit status, before any failed run does.
int SummaryWriter::finish(util::Console& console) {
  const fs::path path = out_ / kSummaryFile;
  std::string unwritten;
  if (int e = file_.commit()) unwritten = path.string() + ": cannot be written (" + std::strerror(e) + ")";
  console.line(" " + std::to_string(total_ - failed_) + " of " + std::to_string(total_) +
               " runs succeeded; " +
               (unwritten.empty() ? "summary in " + path.string() : "no summary: " + unwritten));
  if (failed_ > 0) {
    console.write(" Failed or not run (" + std::to_string(failed_) + "): ");
    failedNames_.writeTo(console);
    console.line();
    reasons_.writeTo(console);
  }
  console.flush();
  if (!unwritten.empty()) return kBatchStopped;
  return failed_ == 0 ? 0 : kRunsFailed;
}

int Collect(const fs::path& out, const std::string& catalogue, util::Console& console) {
  // Looked for before the lock is asked for, so a directory that is no batch's gets this message.
  // The lock is then exclusive and held until the function returns.
  if (!IsRealFile(out / kBatchMarker))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kBatchMarker) + ")");
  DirLock lock = DirLock::Take(out, true, false);
  std::string experiment = FirstLine(out / kExperimentNameFile);
  fs::path runsPath = out / kRunsFile;
  if (experiment.empty() || !fs::is_regular_file(runsPath))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kRunsFile) + ")");
  // The table read twice, a record at a time: first every name checked
  // (the first fault told once the whole table has read well), then each
  // run's row summed up.
  RunsFileReader runs(runsPath.string());
  std::string problem;
  for (CsvRecord r; runs.next(r);) {
    // Keeps reading after the first bad name, because a damaged record further on throws from
    // next() and is to be told instead.
    if (!problem.empty()) continue;
    problem = NameProblem(r.cells[0]);
    if (!problem.empty())
      problem = runsPath.string() + ", line " + std::to_string(r.line) + ": " + problem +
                ", so it names no run directory inside " + out.string();
  }
  if (!problem.empty()) throw BatchError(problem);
  runs.rewind();
  SummaryColumns cols = SummaryColumnsOf();
  // Shared by all the runs, so an input that many of them link to is read and hashed once.
  ContentHashes hashes;
  SummaryWriter summary(out, runs.header(), cols);
  for (CsvRecord run; runs.next(run);) {
    fs::path dir = out / run.cells[0];
    if (IsLink(dir))
      console.line(" " + dir.string() + ": is a link, not a run directory of the batch; counted as not run");
    std::string status, summaryFile, treatment;
    // Only a directory whose marker names this batch's experiment is read. For any other the
    // status stays empty, which ResultOf turns into not run.
    if (MarkedExperiment(dir) == experiment) {
      Recorded rec = RecordedIn(dir);
      status = rec.status;
      std::string text;
      std::unique_ptr<input::Experiment> x;
      // An experiment that does not read leaves x empty instead of ending the collection; the run
      // then counts as stale if its status was ok.
      try {
        text = ReadWhole(dir / experiment, kExperimentLimit);
        x = ExperimentOf(text, experiment);
      } catch (const std::exception&) {
      }
      if (x) {
        // With the switch at 'N' the name stays empty, so no summary file left in the directory is
        // read.
        summaryFile = x->SummarySwitch == 'N' ? std::string() : std::string(x->Outputs.Summary.trimmed());
        treatment = std::string(x->TreatmentName.trimmed());
        // Only a run recorded as ok is checked, so a failed one keeps its status and reason. A
        // status file without a hash never equals the 16 digits of HexOf, so such a run is stale.
        if (status == kOk &&
            rec.inputs != HexOf(InputsHash(text, InputsInRunDir(dir, *x, experiment), hashes)))
          status = kStale;
      } else if (status == kOk) {
        status = kStale;
      }
    }
    summary.add(run.cells, ResultOf(dir, summaryFile, cols, status, catalogue, treatment));
  }
  return summary.finish(console);
}

}  // namespace paddy::run::batch
