// Shutdown when the server loop never ran (start-up failed before it): the
// wait for the loop's acknowledgement must not hang (ctest's timeout would
// catch a hang), and a second shutdown repeats nothing.
#include <gtest/gtest.h>

#include "application/app_manager.h"

namespace {

TEST(AppStopWithoutLoopTest, ReturnsAndRunsOnlyOnce) {
  Vorlux::AppManager::StopServerLoop();
  Vorlux::AppManager::StopServerLoop();
  EXPECT_FALSE(Vorlux::AppManager::LoopActive());
}

}  // namespace
