// The kernel setter: the four kernels with their pins, order and defaults,
// the automatic ray epsilon per kernel type, and documents it must refuse.
#include "vorlux/setters/kernel.h"

#include <gtest/gtest.h>

#include "../nodegraph/error_log_capture.h"
#include "setter_fixture.h"
#include "utils/message.h"
#include "vorlux/setters/camera.h"

namespace Vorlux {
namespace {

// The pin of the render target that holds the kernel node; the epsilon pin below belongs to the
// kernel node itself and has the same id in all four kernels.
constexpr PinId kKernelPin = 89;
constexpr PinId kEpsilonPin = 144;

using KernelTest = SetterTest;

// One expected value. A double carries all three kinds, so one table can hold ints, floats and
// flags; ExpectDefaults converts it back before comparing.
struct PinDefault {
  PinId pin;
  char kind;  // 'i' int, 'f' float, 'b' bool
  double value;
};

struct KernelCase {
  int kernel_type;
  // Doesn't follow the numbering of the documents: kernel types 0, 1, 2 and 3 give node types 24,
  // 25, 23 and 26.
  NodeType node_type;
  char const* manual_epsilon;  // a document with the automatic epsilon off
  std::vector<PinId> order;    // with the epsilon written by the document
  // The same pins as in the order, without the epsilon: under a default document its value comes
  // from the camera, so no constant can be listed.
  std::vector<PinDefault> defaults;
};

// Built once and shared by the tests. Direct light has to stay the first entry, because the null
// document test takes its defaults by index 0.
std::vector<KernelCase> const& Kernels() {
  static const std::vector<KernelCase> cases = {
      {0,
       24,
       R"({"kernelType": 0, "dlAutoEpsilon": false, "dlRayEpsilon": 0.01})",
       {221, 66, 29, 7, 61, 50, 25, 129, 144, 3, 2, 223},
       {{221, 'i', 5},
        {66, 'i', 2},
        {29, 'i', 2},
        {7, 'f', 3},
        {61, 'i', 3},
        {50, 'f', 1.2},
        {25, 'f', 0},
        {129, 'f', 0.3},
        {3, 'b', 1},
        {2, 'b', 0},
        {223, 'b', 0}}},
      {1,
       25,
       R"({"kernelType": 1, "ptAutoEpsilon": false, "ptRayEpsilon": 0.01})",
       {104, 105, 22, 50, 60, 25, 129, 144, 3, 2, 223},
       {{104, 'i', 8},
        {105, 'i', 24},
        {22, 'f', 0},
        {50, 'f', 1.2},
        {60, 'f', 1000000},
        {25, 'f', 0},
        {129, 'f', 0.3},
        {3, 'b', 1},
        {2, 'b', 0},
        {223, 'b', 0}}},
      {2,
       23,
       R"({"kernelType": 2, "pmcAutoEpsilon": false, "pmcRayEpsilon": 0.01})",
       {104, 105, 44, 22, 32, 107, 128, 50, 60, 129, 144, 3, 2},
       {{104, 'i', 8},
        {105, 'i', 24},
        {44, 'f', 0.7},
        {22, 'f', 0},
        {32, 'f', 0.1},
        {107, 'i', 500},
        {128, 'i', 4},
        {50, 'f', 1.2},
        {60, 'f', 1000000},
        {129, 'f', 0.3},
        {3, 'b', 1},
        {2, 'b', 0}}},
      {3,
       26,
       R"({"kernelType": 3, "infoAutoEpsilon": false, "infoRayEpsilon": 0.01})",
       {81, 36, 144, 50, 2, 257, 250, 249, 109, 18, 72, 7, 3},
       {{81, 'i', 0},
        {36, 'b', 1},
        {50, 'f', 1.2},
        {2, 'b', 0},
        {257, 'f', 5},
        {250, 'f', 1},
        {249, 'i', 1},
        {109, 'f', 1},
        {18, 'b', 0},
        {72, 'b', 0},
        {7, 'f', 3},
        {3, 'b', 1}}},
  };
  return cases;
}

// Compares exactly, without a tolerance. The cast to float matters: 1.2 as a double differs from
// 1.2f, which is what the pin returns. A new kind needs its own case here, or its rows would pass
// unchecked.
void ExpectDefaults(ApiNode* kernel, KernelCase const& c) {
  for (PinDefault const& d : c.defaults) {
    switch (d.kind) {
      case 'i': EXPECT_EQ(kernel->getPinInt(d.pin), static_cast<int>(d.value)) << "pin " << d.pin; break;
      case 'f': EXPECT_EQ(kernel->getPinFloat(d.pin), static_cast<float>(d.value)) << "pin " << d.pin; break;
      case 'b': EXPECT_EQ(kernel->getPinBool(d.pin), d.value != 0) << "pin " << d.pin; break;
    }
  }
}

TEST_F(KernelTest, EachKernelMakesItsNodeWithItsDefaults) {
  for (KernelCase const& c : Kernels()) {
    // Only the type is given, so every other member falls back to its default, the automatic
    // epsilon flag included.
    KernelSetter::Set("{\"kernelType\": " + std::to_string(c.kernel_type) + "}");
    ApiNode* kernel = target_->inputNode(kKernelPin);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->type(), c.node_type) << "kernelType " << c.kernel_type;
    ExpectDefaults(kernel, c);
    EXPECT_TRUE(KernelSetter::AutoRayEpsilon());
    // The epsilon came from the camera, not from the document's default.
    float const camera_epsilon = CameraSetter::GetRayEpsilon(target_);
    // With no camera GetRayEpsilon returns -1, so this makes sure that the comparison below is
    // made with a real epsilon.
    ASSERT_GT(camera_epsilon, 0);
    EXPECT_EQ(kernel->getPinFloat(kEpsilonPin), camera_epsilon);
  }
}

TEST_F(KernelTest, PinsAreWrittenInTheKernelsOrder) {
  for (KernelCase const& c : Kernels()) {
    KernelSetter::Set(c.manual_epsilon);  // the node exists, so the next document reuses it
    ApiNode* kernel = target_->inputNode(kKernelPin);
    // PinWriteOrder observes the value nodes connected to this kernel before the action runs, so a
    // kernel replaced during the action would leave the list empty. The document is the one
    // already applied: pins have to be written even when their value stays the same.
    std::vector<PinId> order = PinWriteOrder(kernel, [&] { KernelSetter::Set(c.manual_epsilon); });
    EXPECT_EQ(order, c.order) << "kernelType " << c.kernel_type;
    EXPECT_EQ(target_->inputNode(kKernelPin), kernel);
    EXPECT_EQ(kernel->getPinFloat(kEpsilonPin), 0.01f);
  }
}

TEST_F(KernelTest, TheDefaultAndTheNullDocumentAreDirectLightWithItsDefaults) {
  EXPECT_EQ(KernelSetter::GetDirectLightDefaults()["kernelType"], 0);
  for (char const* text : {"null\n", "{}"}) {
    // Path tracing goes in first, so that node type 24 below can only come from the document under
    // test and not from the previous round.
    KernelSetter::Set(R"({"kernelType": 1})");
    KernelSetter::Set(text);
    ApiNode* kernel = target_->inputNode(kKernelPin);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->type(), 24) << text;
    ExpectDefaults(kernel, Kernels()[0]);
  }
}

TEST_F(KernelTest, AManualEpsilonStaysWhenTheCameraMoves) {
  KernelSetter::Set(R"({"kernelType": 0, "dlAutoEpsilon": false, "dlRayEpsilon": 0.01})");
  EXPECT_FALSE(KernelSetter::AutoRayEpsilon());
  // An automatic epsilon follows the distance between eye and target, so this move would overwrite
  // the 0.01 if the flag were ignored.
  VorluxManager::SetCameraPos({0, 0, 300}, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(target_->inputNode(kKernelPin)->getPinFloat(kEpsilonPin), 0.01f);

  // With the automatic epsilon back on, a camera move reaches the kernel.
  KernelSetter::Set(R"({"kernelType": 0})");
  // Ten times as far as the move before, so an epsilon kept from the old position would not match
  // the camera's new one.
  VorluxManager::SetCameraPos({0, 0, 3000}, {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(target_->inputNode(kKernelPin)->getPinFloat(kEpsilonPin), CameraSetter::GetRayEpsilon(target_));
}

// AutoRayEpsilon answers for the type of the current kernel node, from a flag stored per type. The
// test stores the flags through documents, then swaps bare nodes in to read them back.
TEST_F(KernelTest, EachAutoEpsilonFlagBelongsToItsKernelType) {
  // The flags outlive render targets: set each one this test relies on.
  KernelSetter::Set(R"({"kernelType": 2, "pmcAutoEpsilon": true})");
  KernelSetter::Set(R"({"kernelType": 0, "dlAutoEpsilon": false})");
  KernelSetter::Set(R"({"kernelType": 1})");  // path tracing: automatic
  EXPECT_TRUE(KernelSetter::AutoRayEpsilon());

  // The direct-light flag was left false by the last direct-light document.
  ApiNode* direct_light = ApiNode::create(24, ApiProjectManager::rootNodeGraph(), true);
  // SetNode brings no document with it, so the answer has to come from the flag stored for node
  // type 24.
  KernelSetter::SetNode(direct_light);
  EXPECT_FALSE(KernelSetter::AutoRayEpsilon());
  ApiNode* pmc = ApiNode::create(23, ApiProjectManager::rootNodeGraph(), true);
  KernelSetter::SetNode(pmc);
  EXPECT_TRUE(KernelSetter::AutoRayEpsilon());
  // Node type 33 is none of the four kernels and has no flag, so the answer is false, as it is for
  // no node at all.
  KernelSetter::SetNode(ApiNode::create(33, ApiProjectManager::rootNodeGraph(), true));
  EXPECT_FALSE(KernelSetter::AutoRayEpsilon());
  KernelSetter::SetNode(nullptr);
  EXPECT_FALSE(KernelSetter::AutoRayEpsilon());
}

// Documents that must change nothing: the kernel node and all its values
// stay, and one ERROR line says why.
TEST_F(KernelTest, RefusedDocumentsChangeNothing) {
  // The cases cover unknown types, broken JSON, members of the wrong type, numbers too large for
  // an int (1e10 and 3000000000 against a limit of 2147483647) and documents that are not objects.
  struct Case {
    char const* document;
    // Only the start of the expected line; whatever follows it in the log is not compared.
    char const* error;
  } cases[] = {
      {R"({"kernelType": 4})", "Error: Undefined Kernel Type 4"},
      {R"({"kernelType": -1})", "Error: Undefined Kernel Type -1"},
      {R"({"kernelType": 1,)", "Failed to parse string {\"kernelType\": 1,"},
      {R"({"kernelType": "1"})", "Skipped kernel document: \"kernelType\""},
      {R"({"kernelType": 1e10})", "Skipped kernel document: \"kernelType\""},
      {R"({"kernelType": 1, "ptDiffuseDepth": "8"})", "Skipped kernel document: \"ptDiffuseDepth\""},
      {R"({"kernelType": 1, "ptGIClamp": [1]})", "Skipped kernel document: \"ptGIClamp\""},
      {R"({"kernelType": 1, "ptAutoEpsilon": "no"})", "Skipped kernel document: \"ptAutoEpsilon\""},
      {R"({"dlSpecularDepth": {"x": 1}})", "Skipped kernel document: \"dlSpecularDepth\""},
      {R"({"kernelType": 3, "infoUvSet": 3000000000})", "Skipped kernel document: \"infoUvSet\""},
      {R"([0])", "Skipped kernel document: the document is not an object"},
      {R"("pt")", "Skipped kernel document: the document is not an object"},
  };
  // Each value differs from its default (7 instead of 5, a manual epsilon instead of the
  // camera's), so a refused document that reset or half applied anything would show. All cases run
  // against this one node, so a change made by one would also fail those after it.
  KernelSetter::Set(R"({"kernelType": 0, "dlSpecularDepth": 7, "dlAutoEpsilon": false, "dlRayEpsilon": 0.02})");
  ApiNode* kernel = target_->inputNode(kKernelPin);
  for (auto const& c : cases) {
    // Made anew for each case, so that the count below covers one document only.
    ErrorLogCapture errors;
    KernelSetter::Set(c.document);
    EXPECT_EQ(target_->inputNode(kKernelPin), kernel) << c.document;
    EXPECT_EQ(kernel->getPinInt(221), 7) << c.document;
    EXPECT_EQ(kernel->getPinFloat(kEpsilonPin), 0.02f) << c.document;
    // A document without the flag turns the automatic epsilon on, so this would catch a refused
    // direct-light document whose flag was stored before its bad member was found.
    EXPECT_FALSE(KernelSetter::AutoRayEpsilon()) << c.document;
    const std::vector<std::string> lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.document;
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(lines[0].rfind(c.error, 0), 0u) << lines[0];
  }
}

}  // namespace
}  // namespace Vorlux
