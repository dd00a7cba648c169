// Fatal input errors. ReportError never returns: it throws FatalError, which
// unwinds to main (closing and flushing every open output file on the way);
// main then prints the catalogue message, waits for ENTER and exits with 99.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "util/console.h"
#include "util/types.h"

namespace paddy::util {

// Status codes of the program's own file layer. They lie above 6000, so the
// catalogue lists them under the key "MISC".
constexpr int kCannotOpen = 6001;     // a file cannot be opened
constexpr int kBadNumber = 6002;      // a field is not a number, or not finite
constexpr int kUnexpectedEnd = 6003;  // the file ended early, or could not be read
constexpr int kWriteFailed = 6004;    // a write to an output file failed
constexpr int kNoRegularFile = 6005;  // an input name is a directory, a device or a pipe
constexpr int kLineTooLong = 6006;    // a line of an input file is longer than any record

constexpr int kErrorExitStatus = 99;

// The field of a record that failed: its name in words, its columns (first
// column and width; 0 when the whole line is meant) and the text found there.
struct FieldReport {
  std::string label = "Field";  // what is named: a field, a TOML key
  std::string name;
  int first = 0;
  int width = 0;
  std::string text;
};

class FatalError : public std::exception {
 public:
  // A catalogue report: key (up to 6 characters), number, file name, line.
  FatalError(std::string_view key, int number, std::string_view file, int line)
      : key_(key), number_(number), file_(file), line_(line) {}
  // A stop after a fixed message, with no catalogue lookup.
  explicit FatalError(std::string message) : message_(std::move(message)), withCatalogue_(false) {}

  const char* what() const noexcept override { return "paddy: fatal error"; }
  const Text<6>& key() const { return key_; }
  int number() const { return number_; }
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  void setLine(int line) { line_ = line; }
  const std::string& message() const { return message_; }
  bool withCatalogue() const { return withCatalogue_; }
  // The field the report names, when the error lies in one.
  const FieldReport* field() const { return hasField_ ? &field_ : nullptr; }
  void setField(FieldReport f) {
    field_ = std::move(f);
    hasField_ = true;
  }

 private:
  Text<6> key_;
  int number_ = 0;
  std::string file_;
  int line_ = 0;
  std::string message_;
  bool withCatalogue_ = true;
  FieldReport field_;
  bool hasField_ = false;
};

// Reports a fatal input error: the program ends with status 99.
[[noreturn]] void ReportError(std::string_view key, int number, std::string_view file, int line);
// The same, naming the field of the line in which the error lies.
[[noreturn]] void ReportFieldError(std::string_view key, int number, std::string_view file, int line,
                                   FieldReport field);
// Ends the program with status 99 after writing `message` (lines separated by
// '\n') to the console, without a catalogue lookup.
[[noreturn]] void StopProgram(std::string message);

// One line naming the field of a report: " Field: name, columns a-b, text found: "..."".
std::string DescribeFieldReport(const FieldReport& field);

// The key under which a number is looked up: the caller's key, or "MISC" for
// numbers outside 0..6000.
Text<6> LookupKey(std::string_view key, int number);

// Writes the report of `error` to the console as the error reporter lays it
// out, looking the message up in the catalogue at `cataloguePath`, then waits
// for ENTER (unless `wait` is false). Returns the exit status (99).
int PrintFatalError(const FatalError& error, const std::string& cataloguePath, Console& console,
                    bool wait = true);

// An entry of the catalogue: its number and its explanation as a report
// prints it (each line after one blank, with its line end).
struct CatalogueEntry {
  int number = 0;
  std::string text;
};
// Every entry of the catalogue at `cataloguePath` under `key`, in file order;
// none when the catalogue cannot be read.
std::vector<CatalogueEntry> CatalogueEntries(const std::string& cataloguePath, std::string_view key);
// The first line of the explanation of `error` (without its leading blank),
// the message of a stop without catalogue, or "" when the catalogue has none.
std::string FirstLineOf(const FatalError& error, const std::string& cataloguePath);

// The catalogue path: the directory of the program as it was started, or of
// the running program file when started through PATH, and "MODEL.ERR".
std::string CataloguePath(const char* argv0);

// The message catalogue as the library carries it: data/MODEL.ERR, compiled in.
std::string_view BuiltInCatalogue();

// The report of `error` as the error reporter lays it out (as
// PrintFatalError writes it before its ENTER prompt), with the message looked
// up in the catalogue text `catalogue`.
std::string FatalErrorText(const FatalError& error, std::string_view catalogue);

// What PrintFatalError writes after the report when it waits for ENTER: a
// bell on a line of its own and the prompt, with no line end.
std::string FatalErrorPrompt();

// The message of the catalogue entry of `key` and `number` (looked up as
// the reporter does, under "MISC" outside 0..6000), each line after one
// blank and ended; empty when there is none.
std::string CatalogueMessage(std::string_view catalogue, std::string_view key, int number);

}  // namespace paddy::util
