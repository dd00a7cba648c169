// The message catalogue shipped beside the program: an entry for every key
// and number the program reports, found by the reporter's own lookup, in
// lines that fit the console.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "util/error.h"
#include "util/layout.h"

namespace paddy::util {
namespace {

std::string CataloguePathInSource() {
  return test::SourceDir() + "/data/MODEL.ERR";
}

std::vector<std::string> CatalogueLines() {
  std::istringstream in(test::ReadFile(CataloguePathInSource()));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

using Entry = std::pair<std::string, int>;  // key as six characters, number

// Entries as the file is laid out: a header (key, number in columns 7-11)
// that opens a paragraph, then its message lines up to a blank line.
std::map<Entry, std::vector<std::string>> Entries(const std::vector<std::string>& lines, int& duplicates) {
  constexpr Layout kHeader{"A6,I5"};
  std::map<Entry, std::vector<std::string>> entries;
  duplicates = 0;
  bool paragraphStart = true;
  std::vector<std::string>* text = nullptr;
  for (const std::string& l : lines) {
    if (l.find_first_not_of(' ') == std::string::npos) {
      paragraphStart = true;
      text = nullptr;
      continue;
    }
    Text<6> key;
    int number = 0;
    if (paragraphStart && l.size() >= 11 && l.substr(6, 5) != "     " && kHeader.read(l, {key, number})) {
      Entry e{key.str(), number};
      if (entries.count(e)) ++duplicates;
      text = &entries[e];
    } else if (text) {
      text->push_back(l);
    }
    paragraphStart = false;
  }
  return entries;
}

// Every key and number the program reports; numbers outside 0..6000 are
// looked up under MISC.
std::vector<Entry> Reported() {
  std::vector<Entry> v;
  for (int n : {1, 2, 4}) v.push_back({"RICE  ", n});
  for (int n = 1; n <= 16; ++n) v.push_back({"MRUN  ", n});
  for (int n = 20; n <= 22; ++n) v.push_back({"MRUN  ", n});
  for (int n = 1; n <= 7; ++n) v.push_back({"IPWTH ", n});
  for (const char* k : {"WEATHR", "WTHMOD", "WGEN  ", "READA ", "TMPDAT", "IPCHEM"}) v.push_back({k, 1});
  for (int n : {2, 3}) v.push_back({"IPCHEM", n});
  for (int n : {2, 3}) v.push_back({"TMPDAT", n});
  v.push_back({"WGENIN", 7});
  v.push_back({"SIMMIN", 7});
  v.push_back({"IPPLNT", 2});
  for (int n : {-1, 6001, 6002, 6003, 6004, 6005, 6006}) v.push_back({"MISC  ", n});
  return v;
}

TEST(Catalogue, LinesFitTheConsole) {
  std::vector<std::string> lines = CatalogueLines();
  ASSERT_FALSE(lines.empty()) << "no catalogue at " << CataloguePathInSource();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << "line " << i + 1;
    for (char c : lines[i])
      EXPECT_TRUE(c >= 32 && c <= 126) << "line " << i + 1 << " holds character " << int(c);
  }
}

TEST(Catalogue, EveryReportedNumberHasOneEntry) {
  int duplicates = 0;
  auto entries = Entries(CatalogueLines(), duplicates);
  EXPECT_EQ(duplicates, 0);
  for (const Entry& e : Reported()) {
    auto it = entries.find(e);
    ASSERT_NE(it, entries.end()) << "no entry " << e.first << " " << e.second;
    EXPECT_FALSE(it->second.empty()) << "entry " << e.first << " " << e.second << " has no text";
  }
}

TEST(Catalogue, TheReporterFindsEachEntryWhole) {
  int duplicates = 0;
  auto entries = Entries(CatalogueLines(), duplicates);
  for (const Entry& e : Reported()) {
    // A status code reaches the reporter under the module's own key.
    std::string key = e.first == "MISC  " ? "IPWTH" : e.first;
    std::string expected = "\n";
    for (const std::string& l : entries[e]) expected += " " + l + "\n";
    test::CapturedConsole c;
    PrintFatalError(FatalError(key, e.second, "EXPT0101.RIX", 5), CataloguePathInSource(), c.console);
    std::string out = c.text();
    EXPECT_EQ(out.substr(0, out.find(" File: ")), expected) << e.first << " " << e.second;
  }
}

}  // namespace
}  // namespace paddy::util
