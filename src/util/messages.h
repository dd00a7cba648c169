// Messages of the season (crop events, passed planting and harvest windows):
// they go to the console and, when the overview switch is "Y", also to
// OVERVIEW.OUT, which is opened for appending at its first write.
#pragma once

#include <string>
#include <string_view>

#include "util/console.h"
#include "util/files.h"

namespace paddy::util {

class Messages {
 public:
  Messages(Console& console, FileSystem& files) : console_(console), files_(files) {}

  // Copies later messages to `overview` (opened at `path` when first written).
  void copyTo(OutFile* overview, std::string path) {
    overview_ = overview;
    path_ = std::move(path);
  }
  void write(std::string_view text) {
    console_.write(text);
    if (overview_) {
      if (!overview_->isOpen()) overview_->open(files_, path_);
      overview_->write(text);
    }
  }
  Console& console() { return console_; }

 private:
  Console& console_;
  FileSystem& files_;
  OutFile* overview_ = nullptr;
  std::string path_;
};

}  // namespace paddy::util
