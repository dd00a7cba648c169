// The input files of one run of the program, kept in memory: a file opened
// a second time (the parameter files the model reads at the start of every
// year) is read whole once, and every later opening reads the kept bytes, so
// the model still reads the file every year without opening it again. A
// file the program writes or removes is forgotten, so it is read as written.
// The cache holds only while an InputCache is in place on the calling thread;
// without one every opening reads the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace paddy::util {

class InputCache {
 public:
  // Puts the cache in place for the calling thread, until it is destroyed.
  // A cache already in place is set aside meanwhile.
  InputCache();
  ~InputCache();
  InputCache(const InputCache&) = delete;
  InputCache& operator=(const InputCache&) = delete;

  // The kept bytes of the file at `path` when a cache is in place and the
  // file has been opened before during it (the bytes are read on the second
  // opening); null otherwise, and when the file cannot be read whole, is no
  // regular file or is larger than any input file (the caller then reads the
  // file itself).
  static std::shared_ptr<const std::string> Opening(const std::string& path);
  // The program is about to write, replace or remove the file at `path`:
  // its kept bytes are dropped, and its next opening counts as a first.
  static void Forget(const std::string& path);

 private:
  // A file opened at least once; its bytes once it is opened again.
  struct Entry {
    std::string path;
    std::shared_ptr<const std::string> bytes;
  };
  std::vector<Entry> entries_;  // a few dozen files at most: searched in order
  InputCache* outer_;
};

}  // namespace paddy::util
