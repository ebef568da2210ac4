// Attribute records and pin records: every value form both ways, the forms
// that carry no value, and records whose values are of the wrong kind.
#include "nodegraph/node_attributes.h"

#include <gtest/gtest.h>

#include <vorlux/info.h>

#include "engine_fixture.h"
#include "error_log_capture.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

using AttributeRecordTest = EngineTest;
using PinRecordTest = EngineTest;

Json::Value Parse(const std::string& text) { return Message::StringToJson(text); }

Json::Value Read(ApiNode* node, AttributeId id) { return NodeUtils::GetAttribute(node, node->attrIx(id)); }

Json::Value NodeToAttributes(ApiNode* node) {
  Json::Value all(Json::arrayValue);
  for (uint32_t index = 0; index < node->attrCount(); ++index) all.append(NodeUtils::GetAttribute(node, index));
  return all;
}

// What the engine says may be linked to a pin of that type, as "node_ids".
Json::Value CompatibleIds(PinType pin_type) {
  NodeGraphType const* graphs = nullptr;
  size_t graph_count = 0;
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getCompatibleTypes(pin_type, graphs, graph_count, types, count);
  Json::Value ids;
  for (size_t i = 0; i < count; ++i) ids.append(types[i]);
  return ids;
}

struct RoundTrip {
  NodeType node_type;
  AttributeId id;
  const char* record;  // what reading gives and writing takes
};

// Each record, written into a fresh node, reads back as itself.
TEST_F(AttributeRecordTest, EveryValueFormRoundTrips) {
  const RoundTrip cases[] = {
      {11, 185, R"({"type": 1, "name": "value", "value": true})"},
      {1, 161, R"({"type": 2, "name": "subdLevel", "subdLevel": -3})"},
      {9, 185, R"({"type": 4, "name": "value", "value": {"x": 1, "y": -2, "z": 3}})"},
      {1, 41, R"({"type": 6, "name": "smoothAngle", "smoothAngle": 12.5})"},
      {33, 185, R"({"type": 8, "name": "value", "value": {"x": 0.25, "y": 0.5, "z": 1.0}})"},
      {34, 34, R"({"type": 11, "name": "filename", "filename": "/tmp/wood.png"})"},
  };
  for (const RoundTrip& c : cases) {
    ApiNode* node = Make(c.node_type);
    const Json::Value record = Parse(c.record);
    NodeUtils::SetAttribute(record, node);
    node->evaluate();
    EXPECT_EQ(Read(node, c.id), record) << c.record;
  }
}

TEST_F(AttributeRecordTest, FloatsTravelAsTheDoubleOfTheEnginesFloat) {
  ApiNode* source = Make(1);
  ASSERT_TRUE(source->set(41, 0.1f, true));
  const Json::Value record = Read(source, 41);
  EXPECT_EQ(record["smoothAngle"].asDouble(), static_cast<double>(0.1f));

  ApiNode* target = Make(1);
  NodeUtils::SetAttribute(record, target);
  EXPECT_EQ(target->getFloat(41), 0.1f);
}

TEST_F(AttributeRecordTest, FormsWithoutAValueReadAsTypeAndNameOnly) {
  ApiNode* transform = Make(27);
  EXPECT_EQ(Read(transform, 171), Parse(R"({"type": 13, "name": "transform"})"));
}

TEST_F(AttributeRecordTest, ShorterVectorsAndMissingComponentsWriteZero) {
  ApiNode* colour = Make(33);
  NodeUtils::SetAttribute(Parse(R"({"type": 8, "name": "value", "value": {"x": 0.5, "y": 0.25}})"), colour);
  EXPECT_EQ(colour->getFloat3(185), (Vec3<float>{0.5f, 0.25f, 0.0f}));
  NodeUtils::SetAttribute(Parse(R"({"type": 8, "name": "value"})"), colour);
  EXPECT_EQ(colour->getFloat3(185), (Vec3<float>{0, 0, 0}));
}

TEST_F(AttributeRecordTest, TextWriteClearsTheReloadFlagAndEmptyTextWritesNothing) {
  ApiNode* image = Make(34);
  ASSERT_TRUE(image->set(34, "/old.png", true));
  ASSERT_TRUE(image->set(124, true, true));
  NodeUtils::SetAttribute(Parse(R"({"type": 11, "name": "filename", "filename": ""})"), image);
  EXPECT_STREQ(image->getString(34), "/old.png");
  EXPECT_TRUE(image->getBool(124));

  NodeUtils::SetAttribute(Parse(R"({"type": 11, "name": "filename", "filename": "/new.png"})"), image);
  EXPECT_STREQ(image->getString(34), "/new.png");
  EXPECT_FALSE(image->getBool(124));
}

// Records that do not fit write nothing and say nothing.
TEST_F(AttributeRecordTest, RecordsThatDoNotFitWriteNothing) {
  const char* records[] = {
      "null",
      R"({"type": 0, "name": "subdLevel", "subdLevel": 7})",
      R"({"type": 2, "subdLevel": 7})",
      R"({"type": 2, "name": "", "subdLevel": 7})",
      R"({"type": 5, "name": "subdLevel", "subdLevel": 7})",
      R"({"type": 10, "name": "subdLevel", "subdLevel": 7})",
      R"({"type": 12, "name": "subdLevel", "subdLevel": 7})",
      R"({"type": 13, "name": "subdLevel", "subdLevel": 7})",
      R"({"type": 99, "name": "subdLevel", "subdLevel": 7})",
      R"({"name": "subdLevel", "subdLevel": 7})",
  };
  ErrorLogCapture errors;
  for (const char* text : records) {
    ApiNode* mesh = Make(1);
    NodeUtils::SetAttribute(Parse(text), mesh);
    mesh->evaluate();
    EXPECT_EQ(mesh->getInt(161), 0) << text;
  }
  EXPECT_TRUE(errors.Lines().empty());
}

// jsoncpp converts null, bools and numbers between each other; those records
// still apply, as the library converts them.
TEST_F(AttributeRecordTest, ConvertibleKindsApplyAsTheLibraryConvertsThem) {
  struct Case {
    const char* record;
    int expected;
  } cases[] = {
      {R"({"type": 2, "name": "subdLevel", "subdLevel": 2.9})", 2},
      {R"({"type": 2, "name": "subdLevel", "subdLevel": true})", 1},
      {R"({"type": 2, "name": "subdLevel", "subdLevel": null})", 0},
      {R"({"type": 2.0, "name": "subdLevel", "subdLevel": 4})", 4},
  };
  for (const Case& c : cases) {
    ApiNode* mesh = Make(1);
    ASSERT_TRUE(mesh->set(161, 9, true));
    NodeUtils::SetAttribute(Parse(c.record), mesh);
    EXPECT_EQ(mesh->getInt(161), c.expected) << c.record;
  }
}

// Values jsoncpp cannot convert would throw out of the library: the record
// is skipped whole, with an ERROR line naming it, and the node keeps its value.
TEST_F(AttributeRecordTest, ValuesOfTheWrongKindSkipTheRecordWithAnError) {
  struct Case {
    NodeType node_type;
    const char* record;
    const char* named;  // what the ERROR line must name
  } cases[] = {
      {1, R"({"type": 2, "name": "subdLevel", "subdLevel": "3"})", "subdLevel"},
      {1, R"({"type": 2, "name": "subdLevel", "subdLevel": 1e10})", "subdLevel"},
      {1, R"({"type": 2, "name": "subdLevel", "subdLevel": [3]})", "subdLevel"},
      {1, R"({"type": 6, "name": "smoothAngle", "smoothAngle": {"x": 1}})", "smoothAngle"},
      {11, R"({"type": 1, "name": "value", "value": "yes"})", "value"},
      {33, R"({"type": 8, "name": "value", "value": 0.5})", "value"},
      {33, R"({"type": 8, "name": "value", "value": {"x": 0.5, "y": "0.5", "z": 1}})", "\"y\""},
      {9, R"({"type": 4, "name": "value", "value": {"x": 1, "y": 2, "z": 1e12}})", "\"z\""},
      {34, R"({"type": 11, "name": "filename", "filename": ["/a.png"]})", "filename"},
      {1, R"({"type": "2", "name": "subdLevel", "subdLevel": 3})", "type"},
      {1, R"({"type": 2, "name": ["subdLevel"], "subdLevel": 3})", "name"},
      {1, R"([2, "subdLevel", 3])", "not an object"},
  };
  for (const Case& c : cases) {
    ApiNode* node = Make(c.node_type);
    const Json::Value before = NodeToAttributes(node);
    ErrorLogCapture errors;
    NodeUtils::SetAttribute(Parse(c.record), node);
    node->evaluate();
    EXPECT_EQ(NodeToAttributes(node), before) << c.record;
    const std::vector<std::string> lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.record;
    EXPECT_NE(lines[0].find("Skipped attribute record"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  }
}

TEST_F(PinRecordTest, WithoutTheFullDescriptionOnlyTheName) {
  ApiNode* camera = Make(13);
  EXPECT_EQ(GetPinInfo(camera, camera->pinIx(53), false), Parse(R"({"name": "fov"})"));
}

TEST_F(PinRecordTest, FullDescriptionByPinType) {
  struct Case {
    NodeType node_type;
    PinId pin;
    const char* record;
  } cases[] = {
      {13, 127, R"({"name": "orthographic", "label": "Orthographic", "type": "bool", "dim": 1})"},
      {13, 53, R"({"name": "fov", "label": "Field of view", "dim": 1, "type": "float",
                   "min": {"x": 0.0001}, "max": {"x": 180}, "sld_min": {"x": 1}, "sld_max": {"x": 180}})"},
      {13, 95, R"({"name": "lensShift", "label": "Lens shift", "dim": 2, "type": "float",
                   "min": {"x": -4, "y": -4}, "max": {"x": 4, "y": 4},
                   "sld_min": {"x": -4, "y": -4}, "sld_max": {"x": 4, "y": 4}})"},
      {100, 198, R"({"name": "resolution", "label": "Resolution", "dim": 2, "type": "int",
                     "min": {"x": 4, "y": 4}, "max": {"x": 65536, "y": 65536},
                     "sld_min": {"x": 4, "y": 4}, "sld_max": {"x": 8192, "y": 8192}})"},
      {34, 243, R"({"name": "transform", "label": "UV transform", "type": "transform", "dim": 2})"},
      {13, 227, R"({"name": "stereoMode", "label": "Stereo mode", "type": "enum",
                    "values": [{"label": "Off-axis", "value": 1}, {"label": "Parallel", "value": 2}]})"},
      {56, 19, R"({"name": "camera", "label": "Camera"})"},
  };
  for (const Case& c : cases) {
    ApiNode* node = Make(c.node_type);
    Json::Value record = GetPinInfo(node, node->pinIx(c.pin), true);
    Json::Value expected = Parse(c.record);
    expected["node_ids"] = CompatibleIds(node->pinTypeIx(node->pinIx(c.pin)));
    // Ranges are the engine's floats widened to doubles.
    for (const char* range : {"min", "max", "sld_min", "sld_max"}) {
      for (const char* axis : {"x", "y", "z"}) {
        if (expected.isMember(range) && expected[range].isMember(axis) && expected["type"] == "float") {
          expected[range][axis] = static_cast<double>(expected[range][axis].asFloat());
        }
      }
    }
    EXPECT_EQ(record, expected) << Message::JsonToString(record);
  }
}

TEST_F(PinRecordTest, ThreeComponentsAtMost) {
  ApiNode* camera = Make(13);
  Json::Value record = GetPinInfo(camera, camera->pinIx(133), true);
  EXPECT_EQ(record["dim"], 3);
  EXPECT_EQ(record["min"].getMemberNames(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(PinRecordTest, TexturePinCarriesItsKindOnly) {
  ApiNode* material = Make(17);
  Json::Value record = GetPinInfo(material, material->pinIx(30), true);
  EXPECT_EQ(record["type"], "texture");
  EXPECT_FALSE(record.isMember("dim"));
  EXPECT_TRUE(record["node_ids"].isArray());
}

}  // namespace
}  // namespace Vorlux
