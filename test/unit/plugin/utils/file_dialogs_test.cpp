/*
 * Checks how a file request is built, passed to the installed panel provider and answered.
 * MakeOpenPanelRequest is tested on its own for types and start folder; OpenFileBrowser is tested
 * through HeadlessOpenPanel, which takes scripted answers and records requests. The provider, the
 * last folder, the script and the environment variable are shared by the whole process, so the
 * fixture resets them around each test.
 */
#include "utils/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "utils/files.h"

namespace Vorlux {
namespace Strings {
namespace {

using Types = std::vector<std::string>;

// The scripted panel answers; the last folder starts empty.
class FileDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter returns the provider it replaces, which TearDown needs to put it back.
    previous_ = SetOpenPanelProvider(&HeadlessOpenPanel::Run);
    HeadlessOpenPanel::Reset();
    // Must be read before the next line clears it, or TearDown would restore an empty folder.
    saved_last_ = LastSuccessfulFolder();
    SetLastSuccessfulFolder("");
    ::unsetenv("VORLUX_TEST_OPEN_PANEL_ANSWER");
  }
  void TearDown() override {
    ::unsetenv("VORLUX_TEST_OPEN_PANEL_ANSWER");
    SetLastSuccessfulFolder(saved_last_);
    HeadlessOpenPanel::Reset();
    SetOpenPanelProvider(previous_);
  }

  OpenPanelProvider previous_ = nullptr;
  std::string saved_last_;
};

TEST_F(FileDialogsTest, TypesAreSplitAtCommaAndSemicolon) {
  struct Case {
    std::string types;
    Types expected;
  };
  const Case cases[] = {
      {"", {}},      // any file
      {",;;,", {}},  // only separators: any file too
      {"png", {"png"}}, {"png;jpg", {"png", "jpg"}}, {";png,,jpg;hdr;", {"png", "jpg", "hdr"}},
  };
  // Runs of separators, and those at either end, yield no empty types: ";png,,jpg;hdr;" gives
  // three entries.
  for (Case const& c : cases) EXPECT_EQ(MakeOpenPanelRequest("m", c.types, false).types, c.expected) << c.types;
}

TEST_F(FileDialogsTest, StartFolder) {
  EXPECT_EQ(MakeOpenPanelRequest("m", "", false).start_folder, "");
  // With the flag set, the last folder wins and the previews folder is used only while that is
  // empty. With the flag false the start folder stays empty, even after a folder has been
  // remembered.
  EXPECT_EQ(MakeOpenPanelRequest("m", "", true).start_folder, GetPreviewTexturesPath());
  SetLastSuccessfulFolder("/picked/here");
  EXPECT_EQ(MakeOpenPanelRequest("m", "", true).start_folder, "/picked/here");
  EXPECT_EQ(MakeOpenPanelRequest("m", "", false).start_folder, "");
}

TEST_F(FileDialogsTest, PanelGetsTheRequestAndItsAnswerIsTheResult) {
  // Scripted answers are used up in order: the file, then the cancel. The third call finds none
  // and, with the environment variable unset, returns an empty text just as a cancel does.
  HeadlessOpenPanel::ScriptAnswer("/chosen/file.png");
  HeadlessOpenPanel::ScriptCancel();
  EXPECT_EQ(OpenFileBrowser("Pick an image", "png;jpg", true), "/chosen/file.png");
  EXPECT_EQ(OpenFileBrowser("Pick again", "", false), "");
  EXPECT_EQ(OpenFileBrowser("Nothing scripted", "", false), "");

  auto const requests = HeadlessOpenPanel::Requests();
  // Cancelled and unanswered calls are recorded as well, so three calls give three requests.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].message, "Pick an image");
  EXPECT_EQ(requests[0].types, (Types{"png", "jpg"}));
  EXPECT_EQ(requests[0].start_folder, GetPreviewTexturesPath());
  EXPECT_EQ(requests[1].message, "Pick again");
  // Choosing a file is the caller's business: the last folder stays.
  EXPECT_EQ(LastSuccessfulFolder(), "");
}

TEST_F(FileDialogsTest, EnvironmentAnswersWhenNothingIsScripted) {
  ::setenv("VORLUX_TEST_OPEN_PANEL_ANSWER", "/from/env.hdr", 1);
  HeadlessOpenPanel::ScriptCancel();
  // A scripted cancel counts as an answer, so the variable is consulted only on the second call.
  EXPECT_EQ(OpenFileBrowser("m", "", false), "");  // scripted answers come first
  EXPECT_EQ(OpenFileBrowser("m", "", false), "/from/env.hdr");
}

// Requests are kept for tests to read, but only the latest: a plug-in that
// asks for days, or with a prompt of megabytes, keeps a bounded amount.
TEST_F(FileDialogsTest, OnlyTheLatestRequestsAreKept) {
  for (int i = 0; i < 100; ++i) OpenFileBrowser("ask " + std::to_string(i), "", false);
  auto requests = HeadlessOpenPanel::Requests();
  // Of requests 0 to 99 the latest 16 remain, 84 to 99.
  ASSERT_EQ(requests.size(), 16u);
  EXPECT_EQ(requests.front().message, "ask 84");
  EXPECT_EQ(requests.back().message, "ask 99");

  // 10 << 20 is 10 MiB. The total size is bounded as well as the count, but the newest request is
  // kept even when it alone is over the limit.
  const std::string huge(10 << 20, 'p');
  for (int i = 0; i < 5; ++i) OpenFileBrowser(huge, "", false);
  requests = HeadlessOpenPanel::Requests();
  ASSERT_EQ(requests.size(), 1u) << "the latest one, however large";
  EXPECT_EQ(requests[0].message.size(), huge.size());
  OpenFileBrowser("small", "", false);
  requests = HeadlessOpenPanel::Requests();
  // The huge request is dropped although only two would be held, well under 16: its size pushes it
  // out once a newer one arrives.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].message, "small");
}

std::string ProviderThatEchoesTheMessage(OpenPanelRequest const& request) { return "/" + request.message; }

TEST_F(FileDialogsTest, InstalledProviderReplacesThePanel) {
  // The returned pointer is the provider that SetUp installed.
  EXPECT_EQ(SetOpenPanelProvider(&ProviderThatEchoesTheMessage), &HeadlessOpenPanel::Run);
  EXPECT_EQ(OpenFileBrowser("echo", "", false), "/echo");
  // The headless panel records only when it runs, so an empty list shows it was bypassed.
  EXPECT_TRUE(HeadlessOpenPanel::Requests().empty());
}

#if !defined(__APPLE__)
TEST_F(FileDialogsTest, WithoutAppKitThePlatformPanelIsHeadlessAndAnswersNothing) {
  // A null provider selects the platform's own panel, which in this build records its request in
  // HeadlessOpenPanel. TearDown puts the earlier provider back.
  SetOpenPanelProvider(nullptr);
  EXPECT_EQ(OpenFileBrowser("m", "png", true), "");
  ASSERT_EQ(HeadlessOpenPanel::Requests().size(), 1u);
  EXPECT_EQ(HeadlessOpenPanel::Requests()[0].types, (Types{"png"}));
}
#endif

}  // namespace
}  // namespace Strings
}  // namespace Vorlux
