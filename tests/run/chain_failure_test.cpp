// A chained season is never lost: a run in mode "Q" that ends with an error,
// whichever output or the hand-over itself fails to be written, leaves the
// previous TMP.DAT as it was, and once the fault is mended the next run gives
// the season an undisturbed chain gives. The faults: a full file system (a
// small tmpfs, filled to every level the season's writes pass through) and
// each output made unwritable.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace paddy::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExperiment = "TLCH0101.RIX";

// Where the console output of a season goes: the test's scratch directory,
// outside the directory of the season, which may be on a full disk.
std::string ConsoleFile() {
  return (fs::current_path() / "console.txt").string();
}

// Runs one season of the example chain in `dir` (mode "Q", no standard
// input); its console output goes to ConsoleFile(). Returns the exit status.
int Season(const fs::path& dir) {
  return RunProgramProcess({kExperiment, "I", "Q", "1"}, ConsoleFile(), OutputTo::kReplace, dir);
}

std::string Console() {
  return ReadFile(ConsoleFile());
}

// The file a failed run names in its report (" File: NAME   Line: ...").
std::string FailedFile(const std::string& console) {
  std::size_t at = console.find(" File: ");
  if (at == std::string::npos) return "";
  std::size_t from = at + 7, to = console.find(' ', from);
  return console.substr(from, to - from);
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// The undisturbed chain: the files after its first season, what its second
// season appends to each output, and the hand-over it leaves.
struct Chain {
  std::map<std::string, std::string> first;
  std::map<std::string, std::string> appended;
  std::string handOver;
  std::vector<std::string> outputs;  // the files the second season writes to
};

Chain Undisturbed(const fs::path& dir) {
  Chain c;
  fs::create_directory(dir);
  CopyDir(fs::path(SourceDir()) / "examples" / "chain", dir);
  EXPECT_EQ(Season(dir), 0) << Console();
  c.first = Files(dir);
  EXPECT_EQ(Season(dir), 0) << Console();
  for (const auto& [name, bytes] : Files(dir)) {
    const std::string& before = c.first[name];
    if (name == "TMP.DAT" || bytes == before) continue;
    EXPECT_EQ(bytes.compare(0, before.size(), before), 0) << name << " is not appended to";
    c.appended[name] = bytes.substr(before.size());
    c.outputs.push_back(name);
  }
  c.handOver = ReadFile((dir / "TMP.DAT").string());
  EXPECT_NE(c.handOver, c.first["TMP.DAT"]);
  return c;
}

// After a failed second season: status 99 and the first season's hand-over
// byte for byte. Then, with the fault mended by `mend`, no temporary file is
// left, and the season run again appends to every output what the
// undisturbed season appended, and leaves its hand-over.
void ExpectSeasonRunAgain(const fs::path& dir, const Chain& c, int status, const std::string& what,
                          const std::function<void()>& mend) {
  EXPECT_EQ(status, 99) << what << "\n" << Console();
  EXPECT_EQ(ReadFile((dir / "TMP.DAT").string()), c.first.at("TMP.DAT")) << what;
  mend();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "TMP.DAT.tmp"))) << what;
  std::map<std::string, std::size_t> sizes;
  for (const std::string& name : c.outputs) sizes[name] = fs::file_size(dir / name);
  ASSERT_EQ(Season(dir), 0) << what << ": the season run again\n" << Console();
  for (const std::string& name : c.outputs) {
    const std::string bytes = ReadFile((dir / name).string());
    EXPECT_EQ(bytes.substr(sizes[name]), c.appended.at(name)) << what << ": " << name;
  }
  EXPECT_EQ(ReadFile((dir / "TMP.DAT").string()), c.handOver) << what;
}

// Every output the second season writes made unwritable in turn: a
// directory in its place (it cannot be opened), or a link to /dev/full (it
// opens, and every write to it fails, as on a full disk); and a directory in
// place of the temporary hand-over.
TEST(ChainFailure, AnUnwritableOutputLosesNoSeason) {
  ScratchDir scratch;
  const Chain c = Undisturbed(scratch.path() / "undisturbed");
  ASSERT_GE(c.outputs.size(), 10u);  // the example writes every daily file and both balances
  struct Fault {
    std::string file;
    bool full;  // a link to /dev/full, else a directory
  };
  std::vector<Fault> faults;
  for (const std::string& name : c.outputs) {
    faults.push_back({name, false});
    if (fs::exists("/dev/full")) faults.push_back({name, true});
  }
  faults.push_back({"TMP.DAT.tmp", false});
  for (const Fault& f : faults) {
    const std::string what = f.file + (f.full ? " a link to /dev/full" : " a directory");
    const fs::path dir = scratch.path() / "season";
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const auto& [file, bytes] : c.first) WriteFile((dir / file).string(), bytes);
    const fs::path target = dir / f.file;
    if (fs::exists(target)) fs::rename(target, dir / "saved");
    if (f.full)
      fs::create_symlink("/dev/full", target);
    else
      fs::create_directories(target / "inside");
    const int status = Season(dir);
    EXPECT_EQ(FailedFile(Console()), f.file) << what << "\n" << Console();
    ExpectSeasonRunAgain(dir, c, status, what, [&] {
      fs::remove_all(target);
      if (fs::exists(dir / "saved")) fs::rename(dir / "saved", target);
    });
  }
}

// A small tmpfs of our own, in a mount namespace of this test's process.
// False, with the reason, where mounting is not permitted.
bool MountSmallFileSystem(const fs::path& at, std::size_t bytes, std::string& why) {
  if (unshare(CLONE_NEWNS) != 0) {
    why = std::string("no mount namespace (") + std::strerror(errno) + "): the test needs root";
    return false;
  }
  // Nothing mounted here is seen outside this process.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mounts cannot be made private (") + std::strerror(errno) + ")";
    return false;
  }
  const std::string size = "size=" + std::to_string(bytes);
  if (mount("paddy-test", at.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    why = std::string("no tmpfs can be mounted (") + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// Free blocks of the file system at `dir`.
std::size_t FreeBlocks(const fs::path& dir, std::size_t& blockSize) {
  struct statvfs v;
  if (statvfs(dir.c_str(), &v) != 0) return 0;
  blockSize = v.f_bsize;
  return v.f_bavail;
}

// The second season on a file system with every number of free blocks from
// none to what the season needs, so that the disk fills while each output in
// turn is written, and while the hand-over is. The outputs are first filled
// with blanks to the end of their last block, so that the season's first
// record in each of them needs a block of its own.
TEST(ChainFailure, AFullDiskLosesNoSeason) {
  ScratchDir scratch;
  const Chain c = Undisturbed(scratch.path() / "undisturbed");
  const fs::path mnt = scratch.path() / "small";
  fs::create_directory(mnt);
  std::size_t total = 0;
  for (const auto& [name, bytes] : c.first) total += bytes.size() + 8192;
  for (const auto& [name, bytes] : c.appended) total += bytes.size() + 8192;
  std::string why;
  if (!MountSmallFileSystem(mnt, total + (1 << 20), why)) GTEST_SKIP() << "a small file system: " << why;
  // Unmounted on every way out of the test, before the scratch directory goes.
  struct Unmount {
    const fs::path& at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const fs::path dir = mnt / "chain";

  std::set<std::string> failed;
  bool fitted = false;
  for (std::size_t level = 0; level < 200 && !fitted; ++level) {
    const std::string what = std::to_string(level) + " blocks free";
    fs::remove_all(dir);
    fs::remove(mnt / "filler");
    fs::create_directory(dir);
    std::map<std::string, std::string> start = c.first;
    std::size_t block = 0;
    FreeBlocks(mnt, block);
    ASSERT_GT(block, 0u);
    for (const std::string& name : c.outputs)
      start[name].append((block - start[name].size() % block) % block, ' ');
    for (const auto& [file, bytes] : start) WriteFile((dir / file).string(), bytes);
    const std::size_t free = FreeBlocks(mnt, block);
    ASSERT_GT(free, level);
    WriteFile((mnt / "filler").string(), std::string((free - level) * block, 'x'));
    ASSERT_EQ(FreeBlocks(mnt, block), level) << what;
    const int status = Season(dir);
    if (status == 0) {
      fitted = true;  // every level above fits as well
      continue;
    }
    failed.insert(FailedFile(Console()));
    ExpectSeasonRunAgain(dir, c, status, what, [&] { fs::remove(mnt / "filler"); });
  }
  EXPECT_TRUE(fitted) << "the season never fitted";
  for (const std::string& name : c.outputs) EXPECT_TRUE(failed.count(name)) << name << " never failed";
  EXPECT_TRUE(failed.count("TMP.DAT.tmp")) << "the hand-over never failed";
}

}  // namespace
}  // namespace paddy::test
