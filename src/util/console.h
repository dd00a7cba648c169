// The console: every screen line, message and ENTER wait of the program goes
// through one Console, so that tests can capture the output and feed the input.
// End of input counts as ENTER.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace paddy::util {

// The prompt of the ENTER waits whose wording the program chooses itself.
constexpr std::string_view kEnterPrompt = " Please press < ENTER > key to continue";

// A check of the model that failed on a day, for the caller to see as well
// as the console text that tells it.
struct Diagnostic {
  std::string check;  // what was checked: "phosphorus balance", ...
  int date = 0;       // (YYDDD) the day of the check
  std::string text;   // what was found, in one line
};

class Console {
 public:
  Console(std::ostream& out, std::istream& in) : out_(out), in_(in) {}

  // Writes text as it stands (no line end added).
  void write(std::string_view text);
  // Writes text and ends the line.
  void line(std::string_view text = {});
  // Reads one line; false at end of input (the line is then empty).
  bool readLine(std::string& text);
  // Writes the prompt as one line and reads one line, ignoring it.
  void waitEnter(std::string_view prompt = kEnterPrompt);
  // A blank, ESC "[2J" and six empty lines: clears an ANSI terminal.
  void clearScreen();
  void flush();

  // The day the run is at, which the diagnostics of the day carry.
  void setDay(int date) { day_ = date; }
  // Records a failed check of the model (its message goes to the console
  // as the model writes it).
  void diagnose(std::string_view check, std::string text) {
    diagnostics_.push_back({std::string(check), day_, std::move(text)});
  }
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  std::ostream& out_;
  std::istream& in_;
  int day_ = 0;
  std::vector<Diagnostic> diagnostics_;
};

// Upper-cases one ASCII letter a-z; any other character is returned as it is.
constexpr char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace paddy::util
