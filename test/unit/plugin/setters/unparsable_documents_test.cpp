// Every setter given a text that is not JSON: its one ERROR line with the
// text, and a render target whose whole tree is as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../nodegraph/error_log_capture.h"
#include "nodegraph/node_json.h"
#include "setter_fixture.h"
#include "vorlux/setters/camera.h"
#include "vorlux/setters/environment.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/setters/postproc.h"
#include "vorlux/setters/quality.h"

namespace Vorlux {
namespace {

using UnparsableDocumentTest = SetterTest;

TEST_F(UnparsableDocumentTest, EverySetterLogsTheTextAndChangesNothing) {
  const struct {
    char const* name;
    std::function<void(std::string const&)> set;
  } setters[] = {
      {"camera", CameraSetter::Set}, {"environment", [](std::string const& text) { EnvironmentSetter::Set(text); }},
      {"kernel", KernelSetter::Set}, {"quality", QualitySetter::Set},
      {"imager", ImagerSetter::Set}, {"postproc", PostprocSetter::Set},
  };
  const std::string texts[] = {
      R"({"type": 1,)",
      R"({"type" 1})",
      "",
      "nul",
      // Past the reader's nesting limit, where it throws instead of failing.
      std::string(5000, '[') + std::string(5000, ']'),
  };
  for (auto const& setter : setters) {
    for (std::string const& text : texts) {
      const Json::Value before = NodeUtils::NodeToStr(target_, true);
      const size_t items = testing::liveItemCount();
      ErrorLogCapture errors;
      setter.set(text);
      const std::string what = std::string(setter.name) + ": " + text.substr(0, 20);
      EXPECT_EQ(errors.Lines(), std::vector<std::string>{"Failed to parse string " + text}) << what;
      EXPECT_EQ(testing::liveItemCount(), items) << what;
      EXPECT_EQ(NodeUtils::NodeToStr(target_, true), before) << what;
    }
  }
}

}  // namespace
}  // namespace Vorlux
