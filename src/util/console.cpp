// Console output, line input and the ENTER waits.
#include "util/console.h"

#include <istream>
#include <ostream>

namespace paddy::util {

void Console::write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Console::line(std::string_view text) {
  write(text);
  out_.put('\n');
}

bool Console::readLine(std::string& text) {
  text.clear();
  // A prompt still in the output buffer must be visible before the read blocks.
  out_.flush();
  if (!in_.good()) return false;
  // A last line without a line end still counts as read; only a read that finds nothing more
  // fails.
  if (!std::getline(in_, text)) {
    text.clear();
    return false;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

void Console::waitEnter(std::string_view prompt) {
  line(prompt);
  std::string ignored;
  // The result is dropped, so a wait at end of input returns at once.
  readLine(ignored);
}

void Console::clearScreen() {
  line(" \x1b[2J");
  for (int i = 0; i < 6; ++i) line();
}

void Console::flush() {
  out_.flush();
}

}  // namespace paddy::util
