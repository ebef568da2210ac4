// Which environment the watch follows, for render targets a settings
// document cannot build from Ruby (a visible environment on pin 303, a free
// daylight), and that a null render target only ends the watch.
#include <gtest/gtest.h>
#include <ruby.h>

#include <string>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>

#include "vorlux/environment_watcher.h"
#include "vorlux/setters/environment.h"
#include "vorlux/vor_manager.h"

namespace {

using namespace Vorlux;
namespace vt = Vorlux::testing;

constexpr PinId kVisibleEnvironment = 303;
constexpr PinId kEnvironment = 43;
constexpr PinId kSkyColor = 217;

// Ruby code, and the number it answers (-1 when it raised).
long RubyNumber(char const* code) {
  int state = 0;
  VALUE v = rb_eval_string_protect(code, &state);
  if (state) {
    rb_set_errinfo(Qnil);
    return -1;
  }
  return NUM2LONG(v);
}

class EnvironmentWatcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apiMode_Shared_start("PLVXSKUP", true, nullptr, nullptr, nullptr);
    // The front end's receiving end: counts the reports.
    ASSERT_EQ(RubyNumber("module VorluxPlugin; class Settings; @count = 0; class << self; attr_accessor :count; end;"
                         " def self.update_environment(values); @count += 1 if values.is_a?(Hash); nil; end;"
                         " end; end; 0"),
              0);
  }

  void SetUp() override {
    vt::resetEngine();
    VorluxManager::CreateRenderTarget();
    target_ = VorluxManager::RenderTarget();
    ASSERT_NE(target_, nullptr);
    ApiChangeManager::update();
    RubyNumber("VorluxPlugin::Settings.count = 0");
  }

  // The user edits the sky colour of `daylight`; how many reports arrived.
  static long ReportsAfterSkyEdit(ApiNode* daylight) {
    RubyNumber("VorluxPlugin::Settings.count = 0");
    EXPECT_TRUE(vt::simulateUserSetPinValue(daylight, kSkyColor, Vec3<float>{0.5f, 0.25f, 1.0f}));
    ApiChangeManager::update();
    return RubyNumber("VorluxPlugin::Settings.count");
  }

  ApiNode* target_ = nullptr;
};

TEST_F(EnvironmentWatcherTest, TheRenderTargetsDaylightIsWatchedAfterCreation) {
  EXPECT_EQ(ReportsAfterSkyEdit(target_->inputNode(kEnvironment)), 1);
}

TEST_F(EnvironmentWatcherTest, WatchingNothingOnlyStops) {
  ApiNode* daylight = target_->inputNode(kEnvironment);
  ApiNode* camera = target_->inputNode(19);
  const struct {
    char const* what;
    ApiNode* node;
  } cases[] = {{"null", nullptr}, {"a node that is no render target", camera}, {"the daylight itself", daylight}};
  for (auto const& c : cases) {
    WatchEnvironment(target_, "Default View");
    WatchEnvironment(c.node, "Default View");
    EXPECT_EQ(ReportsAfterSkyEdit(daylight), 0) << c.what;
  }
}

TEST_F(EnvironmentWatcherTest, TheVisibleEnvironmentComesFirst) {
  ApiNode* lighting = target_->inputNode(kEnvironment);
  ApiRootNodeGraph* root = ApiProjectManager::rootNodeGraph();

  // A free daylight on pin 303 is the one watched.
  ApiNode* visible = ApiNode::create(14, root, true);
  ASSERT_TRUE(target_->connectTo(kVisibleEnvironment, visible, true, false));
  WatchEnvironment(target_, "Default View");
  EXPECT_EQ(ReportsAfterSkyEdit(visible), 1);
  EXPECT_EQ(ReportsAfterSkyEdit(lighting), 0);

  // A texture environment there hides the daylight on pin 43: nothing is
  // watched.
  ApiNode* texture = ApiNode::create(37, root, true);
  ASSERT_TRUE(target_->connectTo(kVisibleEnvironment, texture, true, false));
  WatchEnvironment(target_, "Default View");
  EXPECT_EQ(ReportsAfterSkyEdit(lighting), 0);
  EXPECT_EQ(ReportsAfterSkyEdit(visible), 0);
}

// A render target the manager does not know (one loaded from a file, say)
// is watched if asked, but its reports are not sent: only the daylight of
// one of the pages is the front end's.
TEST_F(EnvironmentWatcherTest, OnlyThePagesRenderTargetsReport) {
  ApiNode* foreign = ApiNode::create(56, ApiProjectManager::rootNodeGraph(), true);
  ASSERT_NE(foreign, nullptr);
  WatchEnvironment(foreign, "Loaded");
  EXPECT_EQ(ReportsAfterSkyEdit(foreign->inputNode(kEnvironment)), 0);
}

TEST_F(EnvironmentWatcherTest, ThreeEntriesPerVector) {
  std::map<std::string, std::string> table{{"sky_color r", "old"}};
  AddToTable(table, "sky_color", "rgb", Vec3<float>{0.5f, -0.25f, 1e-7f});
  const std::map<std::string, std::string> expected{
      {"sky_color r", "0.500000"}, {"sky_color g", "-0.250000"}, {"sky_color b", "0.000000"}};
  EXPECT_EQ(table, expected);
}

}  // namespace

namespace {

// The plug-in's own writes while a pause lives are not reported, pauses
// nest, and what the watch is when the last one ends (the same daylight,
// another render target, nothing) is what goes on.
TEST_F(EnvironmentWatcherTest, WritesDuringAPauseAreNotReported) {
  ApiNode* daylight = target_->inputNode(kEnvironment);
  {
    EnvironmentWatchPause outer;
    {
      EnvironmentWatchPause inner;
      EXPECT_EQ(ReportsAfterSkyEdit(daylight), 0) << "inside both";
    }
    EXPECT_EQ(ReportsAfterSkyEdit(daylight), 0) << "inside the outer one";
  }
  EXPECT_EQ(ReportsAfterSkyEdit(daylight), 1) << "watched again after the last";

  {
    EnvironmentWatchPause pause;
    WatchEnvironment(nullptr, "Default View");
  }
  EXPECT_EQ(ReportsAfterSkyEdit(daylight), 0) << "a watch ended during a pause stays ended";

  {
    EnvironmentWatchPause pause;
    WatchEnvironment(target_, "Default View");
    EXPECT_EQ(ReportsAfterSkyEdit(daylight), 0) << "a watch started during a pause waits for its end";
  }
  EXPECT_EQ(ReportsAfterSkyEdit(daylight), 1);
}

// An edit the user made before the plug-in's own writes is still reported
// once the writes are done.
TEST_F(EnvironmentWatcherTest, AnEditQueuedBeforeAPauseIsStillDelivered) {
  ApiNode* daylight = target_->inputNode(kEnvironment);
  RubyNumber("VorluxPlugin::Settings.count = 0");
  ASSERT_TRUE(vt::simulateUserSetPinValue(daylight, kSkyColor, Vec3<float>{0.5f, 0.25f, 1.0f}));
  { EnvironmentWatchPause pause; }
  ApiChangeManager::update();
  EXPECT_EQ(RubyNumber("VorluxPlugin::Settings.count"), 1);
}

}  // namespace
