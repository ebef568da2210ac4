// Scope-end work: run once however the scope ends, throws dropped, and
// values put back.
#include "utils/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Vorlux {
namespace {

TEST(ScopeGuard, RunsOnceAtScopeEndAndDropsWhatItsFunctionThrows) {
  int runs = 0;
  {
    ScopeGuard guard([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  try {
    ScopeGuard guard([&] { ++runs; });
    throw std::runtime_error("leaving");
  } catch (std::runtime_error const&) {
  }
  EXPECT_EQ(runs, 2);
  EXPECT_NO_THROW({ ScopeGuard guard([] { throw std::logic_error("from the guard"); }); });
  EXPECT_NO_THROW({ ScopeGuard guard(nullptr); });
}

TEST(ScopedValue, SetsForTheScopeAndRestoresEvenOnAnException) {
  bool flag = false;
  std::string text = "old";
  {
    ScopedValue on(flag, true);
    ScopedValue other(text, "new");
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "new");
  }
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, "old");
  try {
    ScopedValue on(flag, true);
    {
      // Nested scopes put back their own value.
      ScopedValue off(flag, false);
      EXPECT_FALSE(flag);
    }
    EXPECT_TRUE(flag);
    throw std::runtime_error("leaving");
  } catch (std::runtime_error const&) {
  }
  EXPECT_FALSE(flag);
}

}  // namespace
}  // namespace Vorlux
