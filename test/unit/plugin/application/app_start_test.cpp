// Start-up through the exported entry: it returns only once the server loop
// runs, and a second entry call changes nothing.
#include <gtest/gtest.h>

#include "application/app_manager.h"
#include "ruby_eval.h"

extern "C" void Init_vorluxsu16();
extern "C" void Init_vorluxsu17();

namespace {

TEST(AppStartTest, EntryReturnsWithTheLoopRunningAndStartsOnce) {
  Init_vorluxsu16();
  EXPECT_TRUE(Vorlux::AppManager::LoopActive());
  EXPECT_EQ(VorluxTest::Eval("defined?(VorluxExt) ? true : false"), Qtrue);

  // Same image, second name: the guard refuses a second engine start.
  EXPECT_FALSE(Vorlux::AppManager::GlobalInit());
  Init_vorluxsu17();
  EXPECT_TRUE(Vorlux::AppManager::LoopActive());

  Vorlux::AppManager::StopServerLoop();
  EXPECT_FALSE(Vorlux::AppManager::LoopActive());
  Vorlux::AppManager::StopServerLoop();  // returns; repeats nothing
}

}  // namespace
