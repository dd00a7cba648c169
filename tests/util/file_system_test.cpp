// The run's files: on the disk, a file opened again reads the kept bytes
// exactly as it reads the file, and a file the program writes or removes is
// read anew; in memory, inputs come from their texts, files the run writes
// are read back, and outputs are kept, dropped or written into a directory;
// a text read again and again is made into its form once, from its second
// reading on.
#include "util/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/files.h"

namespace paddy::util {
namespace {

// Every line of a reading that steps back over each line once and, at the
// end, rewinds and reads the first line again.
std::vector<std::string> Reading(FileSystem& files, const std::string& path) {
  std::vector<std::string> lines;
  InFile f;
  if (!f.open(files, path)) return {"(cannot open)"};
  std::string line;
  while (f.readLine(line)) {
    lines.push_back(line);
    f.backspace();
    if (!f.readLine(line)) return {"(lost the line stepped back over)"};
  }
  f.rewind();
  if (f.readLine(line)) lines.push_back("again: " + line);
  return lines;
}

class Cache : public ::testing::Test {
 protected:
  test::ScratchDir dir;
};

TEST_F(Cache, KeptBytesReadAsTheFile) {
  const std::string texts[] = {
      "one\r\n\nthree",                                         // a CR, an empty line, no last line end
      "",                                                       // empty
      "\n",                                                     // one empty line
      std::string(70000, 'a') + "\r\n" + "short\n" + "tail\n",  // a line beyond the reader's buffer
  };
  int n = 0;
  for (const std::string& text : texts) {
    const std::string path = dir.file("IN" + std::to_string(++n) + ".TXT");
    test::WriteFile(path, text);
    const std::vector<std::string> fromFile = Reading(test::Disk(), path);
    DiskFiles files(true);
    EXPECT_EQ(Reading(files, path), fromFile) << n;  // the first opening: the file itself
    EXPECT_EQ(Reading(files, path), fromFile) << n;  // the second: read whole and kept
    std::remove(path.c_str());
    EXPECT_EQ(Reading(files, path), fromFile) << n;  // later ones: the kept bytes, no file needed
  }
}

TEST_F(Cache, WrittenOrRemovedFilesAreReadAnew) {
  const std::string path = dir.file("PARAM.TXT");
  test::WriteFile(path, "old\n");
  DiskFiles files(true);
  Reading(files, path);
  Reading(files, path);
  {
    OutFile out;
    out.open(files, path, false);
    out.write("new\n");
  }
  EXPECT_EQ(Reading(files, path), (std::vector<std::string>{"new", "again: new"}));
  Reading(files, path);  // kept again
  ASSERT_EQ(files.replaceWhole(path, "replaced\n", false), 0);
  EXPECT_EQ(Reading(files, path), (std::vector<std::string>{"replaced", "again: replaced"}));
  Reading(files, path);
  EXPECT_TRUE(files.remove(path));
  EXPECT_EQ(Reading(files, path), (std::vector<std::string>{"(cannot open)"}));

  // A missing file is not kept: once created, it is read.
  const std::string later = dir.file("LATER.TXT");
  EXPECT_EQ(Reading(files, later), (std::vector<std::string>{"(cannot open)"}));
  EXPECT_EQ(Reading(files, later), (std::vector<std::string>{"(cannot open)"}));
  test::WriteFile(later, "made\n");
  EXPECT_EQ(Reading(files, later), (std::vector<std::string>{"made", "again: made"}));
}

TEST_F(Cache, OnlyTheFilesThatKeep) {
  const std::string path = dir.file("PARAM.TXT");
  test::WriteFile(path, "one\n");
  DiskFiles keeping(true), plain;
  Reading(keeping, path);
  Reading(keeping, path);
  test::WriteFile(path, "two\n");
  EXPECT_EQ(Reading(plain, path), (std::vector<std::string>{"two", "again: two"}));
  EXPECT_EQ(Reading(plain, path), (std::vector<std::string>{"two", "again: two"}));
  EXPECT_EQ(Reading(keeping, path), (std::vector<std::string>{"one", "again: one"}));  // its kept bytes
}

std::shared_ptr<const InputFiles> Texts(
    std::initializer_list<std::pair<const std::string, std::string>> files) {
  auto texts = std::make_shared<InputFiles>();
  for (const auto& [name, text] : files) texts->texts[name] = std::make_shared<const std::string>(text);
  return texts;
}

// In memory: inputs by name, read like files; no file of the working
// directory is seen, and nothing is written there.
TEST_F(Cache, MemoryInputsAndFilesWrittenByTheRun) {
  test::WriteFile(dir.file("ON.DISK"), "disk\n");
  MemoryFiles files(Texts({{"A.TXT", "one\ntwo"}}), OutputFiles::kNone);
  EXPECT_EQ(Reading(files, "A.TXT"), (std::vector<std::string>{"one", "two", "again: one"}));
  EXPECT_EQ(Reading(files, dir.file("ON.DISK")), (std::vector<std::string>{"(cannot open)"}));
  EXPECT_TRUE(files.isFile("A.TXT"));
  EXPECT_FALSE(files.nameExists("ON.DISK"));
  // A file the run writes itself (a default parameter file) is read back.
  ASSERT_EQ(files.replaceWhole("DEFAULT.SOL", "made\n", true), 0);
  EXPECT_EQ(Reading(files, "DEFAULT.SOL"), (std::vector<std::string>{"made", "again: made"}));
  std::string whole;
  EXPECT_EQ(files.readWhole("DEFAULT.SOL", 100, whole), ReadOutcome::kRead);
  EXPECT_EQ(whole, "made\n");
  EXPECT_EQ(files.readWhole("DEFAULT.SOL", 2, whole), ReadOutcome::kTooLarge);
  EXPECT_EQ(files.readWhole("NONE", 100, whole), ReadOutcome::kNotOpened);
  // Output files are dropped: their writers need not make the records.
  OutFile out;
  out.open(files, "GROWTH.OUT");
  EXPECT_TRUE(out.discards());
  out.write("record\n");
  out.close();
  EXPECT_FALSE(files.isFile("GROWTH.OUT"));
  EXPECT_EQ(test::Names(dir.path()), std::vector<std::string>{"ON.DISK"});
}

TEST_F(Cache, MemoryOutputsKeptOrWrittenIntoADirectory) {
  MemoryFiles kept(Texts({}), OutputFiles::kMemory);
  {
    OutFile out;
    out.open(kept, "SUMMARY.OUT");
    EXPECT_FALSE(out.discards());
    out.write("a\n");
  }
  {
    OutFile out;
    out.open(kept, "SUMMARY.OUT");  // appended to
    out.write("b\n");
  }
  {
    OutFile out;
    out.open(kept, "OPERAT.OUT", false);
    out.write("c\n");
  }
  EXPECT_TRUE(kept.remove("OPERAT.OUT"));
  EXPECT_EQ(kept.written(), (std::vector<std::pair<std::string, std::string>>{{"SUMMARY.OUT", "a\nb\n"}}));
  EXPECT_TRUE(test::Names(dir.path()).empty());

  std::filesystem::create_directory(dir.path() / "out");
  MemoryFiles written(Texts({}), OutputFiles::kDirectory, dir.file("out"));
  {
    OutFile out;
    out.open(written, "GROWTH.OUT");
    out.write("g\n");
  }
  EXPECT_EQ(test::ReadFile(dir.file("out/GROWTH.OUT")), "g\n");
}

// The form of a text for ReadOnce: its length, counting the makings.
std::atomic<int> makings{0};
std::shared_ptr<const std::size_t> LengthOf(std::string_view text) {
  ++makings;
  return std::make_shared<const std::size_t>(text.size());
}

// The first reading reads the text; the second makes the form, once, and
// every later reading takes the same form, from any number of threads.
TEST(ReadOnce, TheFormIsMadeOnceFromTheSecondReadingOn) {
  makings = 0;
  const ReadOnce<std::size_t> once(std::make_shared<const std::string>("seven b"), LengthOf);
  EXPECT_FALSE(once.forReading());
  EXPECT_EQ(makings, 0);
  const std::shared_ptr<const std::size_t> form = once.forReading();
  ASSERT_TRUE(form);
  EXPECT_EQ(*form, 7u);
  EXPECT_EQ(once.forReading(), form);
  EXPECT_EQ(makings, 1);

  makings = 0;
  const ReadOnce<std::size_t> shared(std::make_shared<const std::string>("abc"), LengthOf);
  std::atomic<int> firsts{0}, same{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const std::shared_ptr<const std::size_t> f = shared.forReading();
        if (!f) ++firsts;
        if (f && *f == 3) ++same;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(same, 799);
  EXPECT_EQ(makings, 1);
}

}  // namespace
}  // namespace paddy::util
