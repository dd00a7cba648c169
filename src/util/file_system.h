// The one way a run reaches its files. A run owns a FileSystem and every
// reader and writer of the program opens, tests, removes and replaces files
// through it: the disk (the program, in its working directory) or texts in
// memory (the library), so that the readers and writers are the same code
// both ways. A FileSystem belongs to one run at a time; nothing in it is
// shared with other runs but the immutable input texts of the memory form.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/whole_file.h"

namespace paddy::weather {
struct WeatherTable;
struct SunTable;
}  // namespace paddy::weather
namespace paddy::phosphorus {
struct ChemicalDataLines;
struct RateConstants;
}  // namespace paddy::phosphorus
namespace paddy::output {
struct MeasuredLines;
}  // namespace paddy::output

namespace paddy::util {

// Where an opened input file's bytes come from: the bytes themselves (kept in
// memory), or a descriptor to read from.
struct InSource {
  std::shared_ptr<const std::string> bytes;
  int fd = -1;
};

// Where an opened output file's bytes go: a C stream, a text in memory, or
// nowhere (a run in memory that keeps no output files).
struct OutTarget {
  std::FILE* stream = nullptr;
  std::shared_ptr<std::string> text;
  bool discard = false;
};

class MemoryFiles;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing input file: false when it cannot be opened (there is
  // none, it may not be read). A name that is no regular file is reported
  // under `key` with kNoRegularFile and line 0.
  virtual bool openRead(const std::string& path, std::string_view key, InSource& source) = 0;
  // True for a regular file (a link to one included).
  virtual bool isFile(const std::string& path) = 0;
  // True when anything is found under the name: a file, a directory, a device.
  virtual bool nameExists(const std::string& path) = 0;
  // Removes a file the run wrote or would write; true when one was removed.
  virtual bool remove(const std::string& path) = 0;
  // Reads a whole file, as ReadWholeFile does.
  virtual ReadOutcome readWhole(const std::string& path, std::size_t limit, std::string& text) = 0;
  // Replaces a file whole, as ReplaceWholeFile does; later readings see it.
  virtual int replaceWhole(const std::string& path, std::string_view text, bool synced) = 0;
  // Opens an output file for appending (or truncating); false when it
  // cannot be opened.
  virtual bool openWrite(const std::string& path, bool append, OutTarget& target) = 0;

  // False for a run in memory that keeps no files: the default parameter
  // files are then not written, and their built-in values serve every reading.
  virtual bool writesDefaults() const { return true; }

  // The weather file at `path` read once into its table, when these files
  // hold one (null: the reader reads the file).
  virtual std::shared_ptr<const weather::WeatherTable> weatherTable(const std::string&) { return nullptr; }
  // Every day of the year at `latitude` (degrees), worked out once, when
  // these files hold such a table (null: the run works out its own days).
  virtual std::shared_ptr<const weather::SunTable> sunTable(float) { return nullptr; }
  // The chemical data file, CHEMICAL.PAR and the measured-data file at
  // `path` read once into the form their readers take them in, when these
  // files hold that form of the very text a reading would find (null: the
  // reader reads the text).
  virtual std::shared_ptr<const phosphorus::ChemicalDataLines> chemicalData(const std::string&) {
    return nullptr;
  }
  virtual std::shared_ptr<const phosphorus::RateConstants> rateConstants(const std::string&) {
    return nullptr;
  }
  virtual std::shared_ptr<const output::MeasuredLines> measuredData(const std::string&) { return nullptr; }

  // The memory form, for the few callers whose disk work has no memory
  // counterpart in the calls above (the hand-over's own file checks); null
  // on the disk.
  virtual MemoryFiles* memory() { return nullptr; }
};

// The disk, in the working directory. With `keepInputs`, an input file opened
// a second time is read whole once and every later opening reads the kept
// bytes (the parameter files the model reads at the start of every year);
// a file the run writes or removes is forgotten, so it is read as written.
class DiskFiles final : public FileSystem {
 public:
  explicit DiskFiles(bool keepInputs = false) : keep_(keepInputs) {}

  bool openRead(const std::string& path, std::string_view key, InSource& source) override;
  bool isFile(const std::string& path) override;
  bool nameExists(const std::string& path) override;
  bool remove(const std::string& path) override;
  ReadOutcome readWhole(const std::string& path, std::size_t limit, std::string& text) override;
  int replaceWhole(const std::string& path, std::string_view text, bool synced) override;
  bool openWrite(const std::string& path, bool append, OutTarget& target) override;

  // The program is about to write, replace or remove the file at `path`
  // by other means: its kept bytes are dropped.
  void forget(const std::string& path);

 private:
  // The kept bytes of `path`, read on its second opening; null otherwise.
  std::shared_ptr<const std::string> kept(const std::string& path);

  struct Entry {
    std::string path;
    std::shared_ptr<const std::string> bytes;
  };
  bool keep_;
  std::vector<Entry> entries_;  // a few dozen files at most: searched in order
};

// A text that runs read again and again, and the form its reader makes of it:
// the first reading reads the text itself, as a run of inputs used once
// does; the second makes the form, once, and every later reading takes it.
// Safe to ask from any number of threads at once.
template <typename T>
class ReadOnce {
 public:
  using Read = std::shared_ptr<const T> (*)(std::string_view);
  // `read` makes the form of a text; null when the reader must read the text.
  ReadOnce(std::shared_ptr<const std::string> text, Read read) : text_(std::move(text)), read_(read) {}
  ReadOnce(const ReadOnce&) = delete;
  ReadOnce& operator=(const ReadOnce&) = delete;

  const std::shared_ptr<const std::string>& text() const { return text_; }
  // The form for a reading of the text: null for the first reading.
  std::shared_ptr<const T> forReading() const {
    if (readings_.fetch_add(1, std::memory_order_relaxed) == 0) return nullptr;
    std::call_once(made_, [this] { form_ = read_(*text_); });
    return form_;
  }

 private:
  std::shared_ptr<const std::string> text_;
  Read read_;
  mutable std::atomic<long> readings_{0};
  mutable std::once_flag made_;
  mutable std::shared_ptr<const T> form_;
};

// The input files of runs in memory, by the names a run opens them under:
// their texts, and the weather files read once into their tables. Immutable
// once built, and shared by every run that reads them.
struct InputFiles {
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> texts;
  std::map<std::string, std::shared_ptr<const weather::WeatherTable>, std::less<>> weather;
  // The days of the year at the latitude (degrees) of each weather file's
  // station; a latitude is found bit for bit.
  struct Sun {
    float latitude = 0;
    std::shared_ptr<const weather::SunTable> table;
  };
  std::vector<Sun> sun;
  // Parameter files that every season reads again, read once into the form
  // their reader takes them in (a form serves only the text it was read
  // from), shared by the inputs made from these.
  std::map<std::string, std::shared_ptr<const ReadOnce<phosphorus::ChemicalDataLines>>, std::less<>>
      chemicalData;
  std::map<std::string, std::shared_ptr<const ReadOnce<phosphorus::RateConstants>>, std::less<>>
      rateConstants;
  std::map<std::string, std::shared_ptr<const ReadOnce<output::MeasuredLines>>, std::less<>> measuredData;
};

// What a run in memory does with its output files.
enum class OutputFiles {
  kNone,       // nothing is kept: records are not even formatted
  kMemory,     // each file's bytes are kept in memory
  kDirectory,  // written into a directory the caller gives
};

// The files of a run in memory: its inputs from shared texts, the files it
// writes itself and reads back (default parameter files, the hand-over)
// kept by the run, and its output files kept, dropped or written into a
// directory. Touches no file but, in the directory form, the outputs in
// that directory.
class MemoryFiles final : public FileSystem {
 public:
  MemoryFiles(std::shared_ptr<const InputFiles> inputs, OutputFiles outputs, std::string directory = {});

  bool openRead(const std::string& path, std::string_view key, InSource& source) override;
  bool isFile(const std::string& path) override;
  bool nameExists(const std::string& path) override;
  bool remove(const std::string& path) override;
  ReadOutcome readWhole(const std::string& path, std::size_t limit, std::string& text) override;
  int replaceWhole(const std::string& path, std::string_view text, bool synced) override;
  bool openWrite(const std::string& path, bool append, OutTarget& target) override;
  std::shared_ptr<const weather::WeatherTable> weatherTable(const std::string& path) override;
  std::shared_ptr<const weather::SunTable> sunTable(float latitude) override;
  std::shared_ptr<const phosphorus::ChemicalDataLines> chemicalData(const std::string& path) override;
  std::shared_ptr<const phosphorus::RateConstants> rateConstants(const std::string& path) override;
  std::shared_ptr<const output::MeasuredLines> measuredData(const std::string& path) override;
  bool writesDefaults() const override { return outputs_ != OutputFiles::kNone; }
  MemoryFiles* memory() override { return this; }

  OutputFiles outputs() const { return outputs_; }
  // The input or written text at `path`; null when there is none.
  std::shared_ptr<const std::string> find(std::string_view path) const;
  // The text of a file the run wrote itself; null when it wrote none.
  std::shared_ptr<const std::string> writtenText(std::string_view path) const;
  // Every file the run wrote, by name, in the order first written (output
  // files only when they are kept in memory).
  std::vector<std::pair<std::string, std::string>> written() const;

 private:
  struct Written {
    std::string path;
    std::shared_ptr<std::string> text;
  };
  Written* writtenFile(std::string_view path);
  // The form of `path` in `forms` for this reading, when it is of the text a
  // reading finds.
  template <typename T>
  std::shared_ptr<const T> formOf(
      const std::map<std::string, std::shared_ptr<const ReadOnce<T>>, std::less<>>& forms,
      const std::string& path) const;

  std::shared_ptr<const InputFiles> inputs_;
  OutputFiles outputs_;
  std::string directory_;
  std::vector<Written> written_;
};

}  // namespace paddy::util
