// The debug log: whole lines under concurrency, the line format, the
// multi-value form, and an unwritable file.
#include "utils/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "utils/files.h"

namespace {

// LogFilePath() is expected to lie in this folder: the tests create the folder before logging and
// remove it to make a write fail.
std::string LogsFolder() { return Vorlux::Strings::GetUserHome() + "/Documents/Vorlux/SketchUp/logs"; }

std::vector<std::string> Lines() {
  std::ifstream in(Vorlux::Debug::LogFilePath(), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message part of a line: everything after pid, thread and timestamp.
std::string MessageOf(std::string const& line) {
  size_t at = 0;
  // The timestamp holds a space between date and time, so the message starts after the fourth
  // space, not the third. Later spaces stay in the message. The npos check stops the loop early,
  // because npos + 1 would wrap to 0 and restart the search.
  for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(LogsFolder());
    // Without this, lines from an earlier test or run would break the exact line counts below.
    std::remove(Vorlux::Debug::LogFilePath().c_str());
  }
};

TEST_F(DebugLogTest, LineHasProcessThreadTimeAndMessage) {
  Vorlux::DebugLog("hello  there");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // regex_match must cover the whole line, so the double space in the message has to survive
  // unchanged.
  std::regex format(R"(P[0-9a-f]{8,} T[0-9a-f]{16,} \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} hello  there)");
  EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
  char pid[32];
  std::snprintf(pid, sizeof(pid), "P%08x ", static_cast<unsigned>(getpid()));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(lines[0].rfind(pid, 0), 0u) << lines[0];
}

TEST_F(DebugLogTest, ValuesAreJoinedWithOneSpace) {
  Vorlux::DebugLog("a", std::string("b"));
  // The first value already ends in a space and the joining adds another, hence two spaces before
  // NameError.
  Vorlux::DebugLog("Ruby exception [protect_call]: ", std::string("NameError"));
  Vorlux::DebugLog("count", 3, 'x');
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(MessageOf(lines[0]), "a b");
  EXPECT_EQ(MessageOf(lines[1]), "Ruby exception [protect_call]:  NameError");
  EXPECT_EQ(MessageOf(lines[2]), "count 3 x");
}

TEST_F(DebugLogTest, ConcurrentWritersNeverInterleave) {
  int const kPerThread = 300;
  std::string long_a(400, 'a');
  std::string long_b(400, 'b');
  std::thread first([&] {
    for (int i = 0; i < kPerThread; ++i) Vorlux::DebugLog(long_a);
  });
  std::thread second([&] {
    for (int i = 0; i < kPerThread; ++i) Vorlux::DebugLog(long_b);
  });
  first.join();
  second.join();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u * kPerThread);
  for (auto const& line : lines) {
    std::string message = MessageOf(line);
    // A torn line would mix both letters or have a length other than 400, so it would equal
    // neither text.
    EXPECT_TRUE(message == long_a || message == long_b) << line.substr(0, 80);
  }
}

TEST_F(DebugLogTest, MissingFolderLosesLinesUntilItReturns) {
  std::remove(Vorlux::Debug::LogFilePath().c_str());
  // rmdir refuses a folder that isn't empty, so the log file has to be removed first.
  ASSERT_EQ(rmdir(LogsFolder().c_str()), 0);
  Vorlux::DebugLog("lost");
  Vorlux::Strings::MakeFolder(LogsFolder(), true);
  Vorlux::DebugLog("kept");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "kept");
}

}  // namespace
