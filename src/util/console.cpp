// Console output, line input and the ENTER waits.
#include "util/console.h"

#include <istream>
#include <ostream>
#include <streambuf>

namespace paddy::util {
namespace {

// The longest line an answer at the console may have; the program asks for
// ENTER or one digit.
constexpr std::size_t kLongestAnswer = 4096;

}  // namespace

void Console::write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Console::line(std::string_view text) {
  write(text);
  out_.put('\n');
}

bool Console::readLine(std::string& text) {
  text.clear();
  out_.flush();
  if (!in_.good()) return false;
  std::streambuf* in = in_.rdbuf();
  bool any = false;
  for (int c = in->sbumpc(); c != std::char_traits<char>::eof(); c = in->sbumpc()) {
    any = true;
    if (c == '\n') break;
    if (text.size() == kLongestAnswer) {
      // Input with no line end in sight (a device, a file of zeros) is no
      // answer: it ends the input, as its end would.
      text.clear();
      in_.setstate(std::ios::failbit);
      return false;
    }
    text += static_cast<char>(c);
  }
  if (!any) {
    in_.setstate(std::ios::eofbit | std::ios::failbit);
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
