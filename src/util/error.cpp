// The error reporter: catalogue lookup in MODEL.ERR and the console report.
#include "util/error.h"

#include <unistd.h>

#include <climits>

#include "util/files.h"
#include "util/layout.h"

namespace paddy::util {
namespace {

constexpr Layout kNoCatalogue{
    "' Could not locate error file:  ',A50,/,/,' Error while reading input file.',/,/,"
    "' File: ',A12,'   Line: ',I5,' Error key: ',A8,/"};
constexpr Layout kUnknown{"/,A,I5,/"};
constexpr Layout kKeyOnly{"2A,/"};
constexpr Layout kLocation{"3A,I5,2A,/"};
// The closing $ keeps the cursor on the prompt line.
constexpr Layout kPrompt{"1X,'Please press < ENTER > key to continue ',2X,$"};
// The error number stands in columns 7-11 of an entry's header line, right after the six-character
// key.
constexpr Layout kHeaderNumber{"6X,I5"};

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Longer text is left uncut; only short text is filled up with blanks on the right.
std::string Padded(std::string_view s, std::size_t n) {
  std::string r(s);
  if (r.size() < n) r.append(n - r.size(), ' ');
  return r;
}

// Reads the entries of `key` into `out` from the lines that `next` gives one
// by one (false at their end): all of them (`all`), else the first of that
// number; false when there is no such entry.
template <class NextLine>
bool ReadEntries(NextLine next, const Text<6>& key, bool all, int number, std::vector<CatalogueEntry>& out) {
  std::string line;
  bool more = next(line);
  while (more) {
    int n = 0;
    if (Text<6>(line.substr(0, std::min<std::size_t>(6, line.size()))).view() != key.view() ||
        !kHeaderNumber.read(line, {n}) || (!all && n != number)) {
      more = next(line);
      continue;
    }
    CatalogueEntry e{n, {}};
    while ((more = next(line)) && !IsBlank(line)) {
      e.text += ' ';
      e.text += line;
      e.text += '\n';
    }
    out.push_back(std::move(e));
    if (!all) return true;
  }
  return all;
}

// The same from the catalogue file at `path`; false also when the catalogue
// cannot be read or is no text file of lines (a line longer than any
// entry's, a device), so that a report is never lost to its own catalogue.
bool ReadEntries(const std::string& path, const Text<6>& key, bool all, int number,
                 std::vector<CatalogueEntry>& out) {
  try {
    DiskFiles disk;
    InFile in;
    if (!in.open(disk, path)) return false;
    return ReadEntries([&](std::string& line) { return in.readLine(line); }, key, all, number, out);
  } catch (const FatalError&) {
  }
  return false;
}

// Finds the entry and copies its text to `out`; false when there is none.
bool LookUp(const std::string& path, const Text<6>& key, int number, std::string& out) {
  std::vector<CatalogueEntry> found;
  if (!ReadEntries(path, key, false, number, found)) return false;
  out += found[0].text;
  return true;
}

// The entry in the catalogue text, read as its file would be.
bool LookUpText(std::string_view catalogue, const Text<6>& key, int number, std::string& out) {
  std::size_t at = 0;
  auto next = [&](std::string& line) {
    if (at >= catalogue.size()) return false;
    std::size_t end = catalogue.find('\n', at);
    if (end == std::string_view::npos) end = catalogue.size();
    line.assign(catalogue.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    return true;
  };
  std::vector<CatalogueEntry> found;
  if (!ReadEntries(next, key, false, number, found)) return false;
  out += found[0].text;
  return true;
}

// The report after the catalogue's message (or the "Unknown ERROR." text
// when `found` is false): the field and the location.
void ReportAfterMessage(const FatalError& error, bool found, const std::string& message, std::string& out) {
  if (found) {
    out += '\n';
    out += message;
  } else {
    kUnknown.write(out, {" Unknown ERROR.                 Error number: ", error.number()});
  }
  if (error.field()) out += DescribeFieldReport(*error.field());
  if (IsBlank(error.file())) {
    kKeyOnly.write(out, {" Error key: ", error.key()});
  } else {
    kLocation.write(
        out, {" File: ", Padded(error.file(), 12), "   Line: ", error.line(), "   Error key: ", error.key()});
  }
}

}  // namespace

std::vector<CatalogueEntry> CatalogueEntries(const std::string& cataloguePath, std::string_view key) {
  std::vector<CatalogueEntry> entries;
  ReadEntries(cataloguePath, Text<6>(key), true, 0, entries);
  return entries;
}

std::string FirstLineOf(const FatalError& error, const std::string& cataloguePath) {
  std::string text = error.message();
  if (error.withCatalogue()) {
    std::vector<CatalogueEntry> found;
    if (!ReadEntries(cataloguePath, LookupKey(error.key().view(), error.number()), false, error.number(),
                     found))
      return {};
    text = found[0].text;
  }
  std::size_t from = text.find_first_not_of(" \n");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find('\n', from) - from);
}

[[noreturn]] void ReportError(std::string_view key, int number, std::string_view file, int line) {
  throw FatalError(key, number, file, line);
}

[[noreturn]] void ReportFieldError(std::string_view key, int number, std::string_view file, int line,
                                   FieldReport field) {
  FatalError e(key, number, file, line);
  // The field must be attached before the throw, since PrintFatalError gets it from the exception.
  e.setField(std::move(field));
  throw e;
}

std::string DescribeFieldReport(const FieldReport& f) {
  std::string s(1, ' ');
  s += f.label;
  s += ": ";
  s += f.name;
  // A width of 0 leaves the columns out. First column 7 with width 5 gives "columns 7-11", and
  // width 1 names a single column.
  if (f.width > 0) {
    s += f.width > 1 ? ", columns " : ", column ";
    s += std::to_string(f.first);
    if (f.width > 1) {
      s += '-';
      s += std::to_string(f.first + f.width - 1);
    }
  }
  if (!f.text.empty()) {
    s += ", text found: \"";
    s += f.text;
    s += '"';
  }
  s += '\n';
  return s;
}

[[noreturn]] void StopProgram(std::string message) {
  throw FatalError(std::move(message));
}

Text<6> LookupKey(std::string_view key, int number) {
  // 6000 still keeps the caller's key; 6001, the first code of the file layer, is looked up under
  // MISC.
  if (number < 0 || number > 6000) return Text<6>("MISC");
  return Text<6>(key);
}

int PrintFatalError(const FatalError& error, const std::string& cataloguePath, Console& console, bool wait) {
  std::string out;
  if (!error.withCatalogue()) {
    out = error.message();
    if (!out.empty() && out.back() != '\n') out += '\n';
  } else if (!FileExists(cataloguePath)) {
    kNoCatalogue.write(out, {Padded(cataloguePath, 50), Padded(error.file(), 12), error.line(), error.key()});
  } else {
    std::string text;
    const bool found =
        LookUp(cataloguePath, LookupKey(error.key().view(), error.number()), error.number(), text);
    ReportAfterMessage(error, found, text, out);
  }
  if (!wait) {
    console.write(out);
    console.flush();
    return kErrorExitStatus;
  }
  out += FatalErrorPrompt();
  console.write(out);
  std::string ignored;
  console.readLine(ignored);
  console.flush();
  return kErrorExitStatus;
}

std::string FatalErrorText(const FatalError& error, std::string_view catalogue) {
  std::string out;
  if (!error.withCatalogue()) {
    out = error.message();
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
  }
  std::string text;
  const bool found =
      LookUpText(catalogue, LookupKey(error.key().view(), error.number()), error.number(), text);
  ReportAfterMessage(error, found, text, out);
  return out;
}

std::string FatalErrorPrompt() {
  std::string out = "\a\n";
  kPrompt.write(out, {});
  return out;
}

std::string CatalogueMessage(std::string_view catalogue, std::string_view key, int number) {
  std::string text;
  LookUpText(catalogue, LookupKey(key, number), number, text);
  return text;
}

std::string CataloguePath(const char* argv0) {
  std::string start = argv0 ? argv0 : "";
  std::string dir;
  std::size_t slash = start.rfind('/');
  if (slash != std::string::npos) {
    // The slash is kept, so file names can be appended directly; a start path without any slash
    // takes the other branch.
    dir = start.substr(0, slash + 1);
  } else {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the directory stays empty and the paths are relative to the working directory.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    std::size_t s = self.rfind('/');
    if (s != std::string::npos) dir = self.substr(0, s + 1);
  }
  // Beside the program, or where an installation puts the data files.
  std::string beside = dir + "MODEL.ERR";
  std::string installed = dir + "../share/paddy/MODEL.ERR";
  // The file beside the program wins when both exist. It is also the answer when neither does, so
  // the report of a missing catalogue names that path.
  return !FileExists(beside) && FileExists(installed) ? installed : beside;
}

}  // namespace paddy::util
