// The quality setter: resolution limits, following the SketchUp viewport,
// when the film node is remade, when the engine is asked to update, and the
// documents it must refuse.
#include "vorlux/setters/quality.h"

#include <gtest/gtest.h>

#include "../nodegraph/error_log_capture.h"
#include "setter_fixture.h"
#include "vorlux/setters/kernel.h"

namespace Vorlux {
namespace {

// Drives the quality setter from two sides, documents and viewport sizes, and reads the outcome
// from the film node, the kernel node and the engine's call log. Both inputs can resize the film:
// the document's "sizeType" decides whether its own width and height or the last recorded viewport
// size counts, and the limit applies to either. The sample count sits on the kernel, which ties
// these tests to the kernel setter. Update counts mean something only after the call log has been
// cleared.
constexpr PinId kFilmPin = 311;
constexpr PinId kResolutionPin = 198;
constexpr PinId kKernelPin = 89;
constexpr PinId kMaxSamplesPin = 108;

class QualityTest : public SetterTest {
 protected:
  // Looks the film up on each call, because a change of resolution replaces the node and a kept
  // pointer would go stale. The -1 x -1 for a missing film equals no size that a test expects.
  Vec2<int32_t> Resolution() {
    ApiNode* film = target_->inputNode(kFilmPin);
    return film ? film->getPinInt2(kResolutionPin) : Vec2<int32_t>{-1, -1};
  }
  // Needs a kernel on the pin, as there is no null check. The fixture provides one.
  int MaxSamples() { return target_->inputNode(kKernelPin)->getPinInt(kMaxSamplesPin); }
};

TEST_F(QualityTest, TheRenderTargetStartsAtTheLimitedDefault) { EXPECT_EQ(Resolution(), (Vec2<int32_t>{1000, 600})); }

// Each side is cut on its own and the aspect ratio is not kept: 1001 x 300 becomes 1000 x 300. A
// side that is left out takes its default, which comes to 600 for the height.
TEST_F(QualityTest, ResolutionsAreLimitedTo1000By600) {
  struct Case {
    char const* document;
    Vec2<int32_t> resolution;
  } cases[] = {
      {R"({"width": 1920, "height": 1080})", {1000, 600}},
      {R"({"width": 800, "height": 450})", {800, 450}},
      {R"({"width": 1001, "height": 300})", {1000, 300}},
      {R"({"width": 640})", {640, 600}},
      {"null\n", {1000, 600}},
  };
  for (auto const& c : cases) {
    QualitySetter::Set(c.document);
    EXPECT_EQ(Resolution(), c.resolution) << c.document;
  }
}

TEST_F(QualityTest, TheNullDocumentAppliesEveryDefault) {
  // Moves all three values away from their defaults, so the null document has to write them back
  // to pass.
  QualitySetter::Set(R"({"width": 300, "height": 200, "maxSamples": 50})");
  QualitySetter::Set("null\n");
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{1000, 600}));
  EXPECT_EQ(MaxSamples(), 16000);
}

TEST_F(QualityTest, SizeTypeTwoFollowsTheViewport) {
  QualitySetter::Set(R"({"width": 800, "height": 450, "sizeType": 2})");
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{1000, 600}));  // the last viewport size is still the default
  // The result tells whether the film was resized. It is compared after limiting: 1500 x 700
  // becomes 1000 x 600 and differs from 640 x 480, while 1200 x 900 then gives 1000 x 600 again
  // and returns false.
  EXPECT_TRUE(QualitySetter::SetSketchupExtents(640, 480));
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{640, 480}));
  EXPECT_TRUE(QualitySetter::SetSketchupExtents(1500, 700));
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{1000, 600}));
  EXPECT_FALSE(QualitySetter::SetSketchupExtents(1200, 900));  // the same once limited
}

TEST_F(QualityTest, OtherSizeTypesOnlyRecordTheViewport) {
  QualitySetter::Set(R"({"width": 800, "height": 450, "sizeType": 1})");
  // False because the film stays as it is, but the size is remembered: the next document with size
  // type 2 picks up 320 x 240 without another viewport call.
  EXPECT_FALSE(QualitySetter::SetSketchupExtents(320, 240));
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{800, 450}));
  QualitySetter::Set(R"({"width": 800, "height": 450, "sizeType": 2})");
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{320, 240}));
}

TEST_F(QualityTest, TheFilmNodeIsRemadeOnlyWhenTheResolutionChanges) {
  QualitySetter::Set(R"({"width": 800, "height": 450})");
  ApiNode* film = target_->inputNode(kFilmPin);
  // Only the samples change here, and they live on the kernel, so the film must stay the same
  // node.
  QualitySetter::Set(R"({"width": 800, "height": 450, "maxSamples": 99})");
  EXPECT_EQ(target_->inputNode(kFilmPin), film);
  QualitySetter::Set(R"({"width": 801, "height": 450})");
  EXPECT_NE(target_->inputNode(kFilmPin), film);
  // After the remake the old pointer is good only for this query; its node must not be read any
  // more.
  EXPECT_TRUE(testing::isDestroyed(film));
}

TEST_F(QualityTest, EngineUpdates) {
  // Bring samples and resolution to a known state first.
  QualitySetter::Set(R"({"width": 800, "height": 450, "maxSamples": 100, "update": false})");
  // The cases run in order and each builds on the values left by the one before. A change of
  // samples or of resolution causes one update, and "update", which is on when left out, adds
  // another: going from 200 to 300 samples without the member gives 1 + 1 = 2.
  struct Case {
    char const* document;
    int updates;
    int samples;
  } cases[] = {
      {R"({"width": 800, "height": 450, "maxSamples": 100, "update": false})", 0, 100},
      {R"({"width": 800, "height": 450, "maxSamples": 100})", 1, 100},
      {R"({"width": 800, "height": 450, "maxSamples": 200, "update": false})", 1, 200},
      {R"({"width": 800, "height": 450, "maxSamples": 300})", 2, 300},
      {R"({"width": 640, "height": 450, "maxSamples": 300, "update": false})", 1, 300},
  };
  for (auto const& c : cases) {
    // Cleared for each case, so the count belongs to that document alone.
    testing::clearRenderCallLog();
    QualitySetter::Set(c.document);
    EXPECT_EQ(UpdateCount(), c.updates) << c.document;
    EXPECT_EQ(MaxSamples(), c.samples) << c.document;
  }
  testing::clearRenderCallLog();
  // The last case left the film at 640 x 450, so following the 1000 x 600 viewport resizes it
  // once. The samples stay at 300 and "update" is off, so nothing else adds to the count.
  QualitySetter::Set(R"({"width": 800, "height": 450, "maxSamples": 300, "sizeType": 2, "update": false})");
  EXPECT_EQ(QualitySetter::SetSketchupExtents(1000, 600), false);  // already the viewport size
  EXPECT_EQ(UpdateCount(), 1);                                     // the document's resize to the viewport
}

// A kernel made after the samples were written (another "kernelType")
// starts from the engine's default; the next quality document gives it the
// samples even though they did not change.
TEST_F(QualityTest, ANewKernelGetsTheSamplesAgain) {
  QualitySetter::Set(R"({"maxSamples": 250})");
  KernelSetter::Set(R"({"kernelType": 1})");
  // A setter that compared only with the samples it last wrote would see 250 again, skip the write
  // and leave the new kernel at its default.
  QualitySetter::Set(R"({"maxSamples": 250})");
  EXPECT_EQ(MaxSamples(), 250);
}

TEST_F(QualityTest, RefusedDocumentsAndExtentsChangeNothing) {
  // One bad member refuses the whole document: with "update" as text, the valid width of 10 is not
  // applied either. Sizes of zero or below are refused, not raised to a minimum.
  struct Case {
    char const* document;
    char const* error;
  } cases[] = {
      {R"({"width": 640)", "Failed to parse string {\"width\": 640"},
      {R"({"width": "640", "height": 480})", "Skipped quality document: \"width\""},
      {R"({"height": 1e10})", "Skipped quality document: \"height\""},
      {R"({"maxSamples": [5]})", "Skipped quality document: \"maxSamples\""},
      {R"({"sizeType": {}})", "Skipped quality document: \"sizeType\""},
      {R"({"update": "yes", "width": 10})", "Skipped quality document: \"update\""},
      {R"({"width": 0, "height": 480})", "Skipped quality document: resolution 0 x 480"},
      {R"({"width": 640, "height": -4})", "Skipped quality document: resolution 640 x -4"},
      {R"([640, 480])", "Skipped quality document: the document is not an object"},
  };
  // None of these values is a default, so a refused document that reset the settings would be
  // noticed.
  QualitySetter::Set(R"({"width": 800, "height": 450, "maxSamples": 100})");
  ApiNode* film = target_->inputNode(kFilmPin);
  for (auto const& c : cases) {
    ErrorLogCapture errors;
    testing::clearRenderCallLog();
    QualitySetter::Set(c.document);
    // Comparing the node as well as the resolution catches a film that was remade at the same
    // size.
    EXPECT_EQ(target_->inputNode(kFilmPin), film) << c.document;
    EXPECT_EQ(Resolution(), (Vec2<int32_t>{800, 450})) << c.document;
    EXPECT_EQ(MaxSamples(), 100) << c.document;
    // Most of these documents leave "update" at its default of on, yet a refusal must not reach
    // the engine.
    EXPECT_EQ(UpdateCount(), 0) << c.document;
    const std::vector<std::string> lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.document;
    EXPECT_EQ(lines[0].rfind(c.error, 0), 0u) << lines[0];
  }

  // An empty viewport is not recorded either: following it later keeps the
  // size before it.
  ErrorLogCapture errors;
  // Zero width is enough to refuse the size, even with a valid height, and it logs one line.
  EXPECT_FALSE(QualitySetter::SetSketchupExtents(0, 300));
  EXPECT_EQ(errors.Lines().size(), 1u);
  QualitySetter::Set(R"({"sizeType": 2})");
  EXPECT_EQ(Resolution(), (Vec2<int32_t>{1000, 600}));
}

}  // namespace
}  // namespace Vorlux
