// Attribute records and pin records: every value form both ways, the forms
// that carry no value, and records whose values are of the wrong kind.
#include "nodegraph/node_attributes.h"

#include <gtest/gtest.h>

#include <functional>

#include <vorlux/info.h>

#include "engine_fixture.h"
#include "error_log_capture.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

using AttributeRecordTest = EngineTest;
using PinRecordTest = EngineTest;

Json::Value Parse(std::string const& text) { return Message::StringToJson(text); }

// Tests name an attribute by its id, while GetAttribute takes its position on the node, so attrIx
// translates first.
Json::Value Read(ApiNode* node, AttributeId id) { return NodeUtils::GetAttribute(node, node->attrIx(id)); }

// Takes a snapshot of a node: an array with one record per attribute, in index order. Tests
// compare the snapshot from before a write with one from after it, so a change to a neighbouring
// attribute shows up as well as one to the attribute the record names.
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
  // The call fills in both lists; the graph types are not used, and just the node types go into
  // the result.
  ApiInfo::getCompatibleTypes(pin_type, graphs, graph_count, types, count);
  // Starts as a JSON null and turns into an array at the first append. With no compatible types it
  // stays null, which is also the form a pin record must have then, and what
  // EmptyListsAreWrittenAsNull looks for.
  Json::Value ids;
  for (size_t i = 0; i < count; ++i) ids.append(types[i]);
  return ids;
}

// A node type of the engine's table with a single-value attribute that
// `wanted` picks, found by looking through the table, so that every value
// form is tried on a real attribute (the table has one of every type).
struct Found {
  // The defaults stand for "not found": callers check the attribute pointer for null before they
  // use either member. The pointer leads into the engine's table, so nothing here frees it.
  NodeType node_type = 0;
  ApiAttributeInfo const* attribute = nullptr;
};

// Returns the first match in table order, so which node type a test gets depends on the engine's
// table.
Found FindAttribute(std::function<bool(ApiAttributeInfo const&)> const& wanted) {
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  for (size_t t = 0; t < count; ++t) {
    for (size_t a = 0; a < ApiInfo::attributeCount(types[t]); ++a) {
      ApiAttributeInfo const* info = ApiInfo::attributeInfoIx(types[t], a);
      // The null check has to come before `wanted`, which takes a reference. Array attributes are
      // passed over here, so the predicates need to look at type and name alone.
      if (info && !info->mIsArray && wanted(*info)) return {types[t], info};
    }
  }
  return {};
}

// A value of each form that no attribute has as its default.
Json::Value ValueOfType(AttributeType type) {
  // The floats 12.5, 0.25, 0.5, 1.5 and -2.0 have exact binary forms, so the record read back can
  // be compared with the one written without a tolerance. A type that is not listed gives a JSON
  // null.
  switch (type) {
    case AT_BOOL: return Json::Value(true);
    case AT_INT: return Json::Value(-3);
    case AT_INT2: return Message::StringToJson(R"({"x": 3, "y": -4})");
    case AT_INT3: return Message::StringToJson(R"({"x": 1, "y": -2, "z": 3})");
    case AT_FLOAT: return Json::Value(12.5);
    case AT_FLOAT2: return Message::StringToJson(R"({"x": 0.25, "y": 0.5})");
    case AT_FLOAT3: return Message::StringToJson(R"({"x": 0.25, "y": 0.5, "z": 1.5})");
    case AT_FLOAT4: return Message::StringToJson(R"({"x": 0.25, "y": 0.5, "z": 1.5, "w": -2.0})");
    case AT_STRING: return Json::Value("/tmp/wood.png");
    default: return Json::Value();
  }
}

// Each value form, written into a fresh node, reads back as the same record.
TEST_F(AttributeRecordTest, EveryValueFormRoundTrips) {
  const std::vector<AttributeType> types{AT_BOOL,   AT_INT,    AT_INT2,   AT_INT3,  AT_FLOAT,
                                         AT_FLOAT2, AT_FLOAT3, AT_FLOAT4, AT_STRING};
  for (AttributeType type : types) {
    // Attributes called "type" are left out because their value would land on the record's own
    // "type" member. AnAttributeNamedTypeCarriesItsValueInTheTypeMember covers that case.
    Found found =
        FindAttribute([&](ApiAttributeInfo const& a) { return a.mType == type && a.mName != std::string("type"); });
    ASSERT_NE(found.attribute, nullptr) << "no single-value attribute of type " << type << " in the engine's table";
    const std::string name = found.attribute->mName;
    Json::Value record(Json::objectValue);
    record["type"] = type;
    record["name"] = name;
    // The value sits under the attribute's own name, not under a fixed key. An int attribute
    // "subdLevel" gives {"type": 2, "name": "subdLevel", "subdLevel": -3}.
    record[name] = ValueOfType(type);
    ApiNode* node = Make(found.node_type);
    // Not evaluated: what a node type does on evaluation (a mesh clears its
    // reload flag) is not the record's business.
    NodeUtils::SetAttribute(record, node);
    // Compares whole objects, so an extra or missing member fails as well as a wrong value.
    // jsoncpp also compares the kind of number: an int that came back as a real would not match.
    EXPECT_EQ(Read(node, found.attribute->mId), record) << Message::JsonToString(record);
  }
}

// Forms without a value: read as "type" and "name" only, and a record of
// that type writes nothing even when it carries a value.
TEST_F(AttributeRecordTest, FormsWithoutAValueCarryTypeAndNameOnly) {
  const std::vector<AttributeType> types{AT_INT4, AT_FILENAME, AT_BYTE, AT_MATRIX};
  for (AttributeType type : types) {
    Found found = FindAttribute([&](ApiAttributeInfo const& a) { return a.mType == type; });
    ASSERT_NE(found.attribute, nullptr) << "no single-value attribute of type " << type << " in the engine's table";
    const std::string name = found.attribute->mName;
    ApiNode* node = Make(found.node_type);
    Json::Value record = Read(node, found.attribute->mId);
    Json::Value expected(Json::objectValue);
    expected["type"] = type;
    expected["name"] = name;
    EXPECT_EQ(record, expected) << name;

    const Json::Value before = NodeToAttributes(node);
    // Completes the record with a value under the right name, so that its type is the one reason
    // left for writing nothing.
    record[name] = "/tmp/other.png";
    NodeUtils::SetAttribute(record, node);
    // Evaluates before comparing, so that a change taking effect at evaluation would be seen too.
    node->evaluate();
    EXPECT_EQ(NodeToAttributes(node), before) << name;
  }
}

// An int attribute called "type": its value overwrites the record's "type"
// member, and writing the record back takes the value from there.
TEST_F(AttributeRecordTest, AnAttributeNamedTypeCarriesItsValueInTheTypeMember) {
  Found found =
      FindAttribute([](ApiAttributeInfo const& a) { return a.mType == AT_INT && a.mName == std::string("type"); });
  ASSERT_NE(found.attribute, nullptr) << "the engine's table has no int attribute named \"type\"";
  ApiNode* node = Make(found.node_type);
  ASSERT_TRUE(node->set(found.attribute->mId, 3, true));
  Json::Value record = Read(node, found.attribute->mId);
  // The attribute is an int, which is type 2 in these records, but the member ends up holding the
  // value 3. The form of the value can therefore not be learned from this "type".
  EXPECT_EQ(record, Parse(R"({"type": 3, "name": "type"})"));

  ApiNode* other = Make(found.node_type);
  // The 3 has to be stored as an int, although in other records a number in this place names the
  // form of the value.
  NodeUtils::SetAttribute(record, other);
  EXPECT_EQ(other->getInt(found.attribute->mId), 3);
  // Moves the value away from 3 and from 0, so that an ignored record can be told from one that
  // writes its 0.
  ASSERT_TRUE(other->set(found.attribute->mId, 5, true));
  NodeUtils::SetAttribute(Parse(R"({"type": 0, "name": "type"})"), other);  // 0: ignored
  EXPECT_EQ(other->getInt(found.attribute->mId), 5);
}

TEST_F(AttributeRecordTest, FloatsTravelAsTheDoubleOfTheEnginesFloat) {
  ApiNode* source = Make(1);
  ASSERT_TRUE(source->set(41, 0.1f, true));
  const Json::Value record = Read(source, 41);
  // 0.1 has no exact binary form: the float widens to about 0.10000000149, which is not the double
  // 0.1. The check therefore uses the cast and not the literal.
  EXPECT_EQ(record["smoothAngle"].asDouble(), static_cast<double>(0.1f));

  ApiNode* target = Make(1);
  NodeUtils::SetAttribute(record, target);
  // Narrowing the widened double gives the same float again, so exact equality holds.
  EXPECT_EQ(target->getFloat(41), 0.1f);
}

TEST_F(AttributeRecordTest, ShorterVectorsAndMissingComponentsWriteZero) {
  ApiNode* colour = Make(33);
  // "z" is absent and counts as 0, which gives (0.5, 0.25, 0).
  NodeUtils::SetAttribute(Parse(R"({"type": 8, "name": "value", "value": {"x": 0.5, "y": 0.25}})"), colour);
  EXPECT_EQ(colour->getFloat3(185), (Vec3<float>{0.5f, 0.25f, 0.0f}));
  // A record without its value is not skipped: it writes zeros over the 0.5 and 0.25 from the
  // record before. Without that earlier write the test could not tell the two apart.
  NodeUtils::SetAttribute(Parse(R"({"type": 8, "name": "value"})"), colour);
  EXPECT_EQ(colour->getFloat3(185), (Vec3<float>{0, 0, 0}));
}

TEST_F(AttributeRecordTest, TextWriteClearsTheReloadFlagAndEmptyTextWritesNothing) {
  ApiNode* image = Make(34);
  ASSERT_TRUE(image->set(34, "/old.png", true));
  ASSERT_TRUE(image->set(124, true, true));
  // The empty text goes first, while the old path and the raised flag are both in place, and must
  // leave both alone. The second record then changes both.
  NodeUtils::SetAttribute(Parse(R"({"type": 11, "name": "filename", "filename": ""})"), image);
  EXPECT_STREQ(image->getString(34), "/old.png");
  EXPECT_TRUE(image->getBool(124));

  NodeUtils::SetAttribute(Parse(R"({"type": 11, "name": "filename", "filename": "/new.png"})"), image);
  EXPECT_STREQ(image->getString(34), "/new.png");
  EXPECT_FALSE(image->getBool(124));
}

// Records that do not fit write nothing and say nothing.
TEST_F(AttributeRecordTest, RecordsThatDoNotFitWriteNothing) {
  // All but the first carry a 7, so a record that was applied would show as 7 instead of the fresh
  // mesh's 0. They cover a null record, a name that is missing or empty, and types that are
  // absent, 0 or not fit for this write.
  char const* records[] = {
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
  // One capture spans the loop, so an ERROR line from any of these records fails the test. Silence
  // is what separates them from values of the wrong kind, which must be reported.
  ErrorLogCapture errors;
  for (char const* text : records) {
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
  // 2.9 is cut to 2, not rounded to 3; true counts as 1 and null as 0. In the last record the type
  // itself is a real, 2.0, and still selects the int form.
  struct Case {
    char const* record;
    int expected;
  } cases[] = {
      {R"({"type": 2, "name": "subdLevel", "subdLevel": 2.9})", 2},
      {R"({"type": 2, "name": "subdLevel", "subdLevel": true})", 1},
      {R"({"type": 2, "name": "subdLevel", "subdLevel": null})", 0},
      {R"({"type": 2.0, "name": "subdLevel", "subdLevel": 4})", 4},
  };
  for (Case const& c : cases) {
    ApiNode* mesh = Make(1);
    // Starts from 9, which no case expects, so the 0 from the null record proves a write and not
    // an untouched default.
    ASSERT_TRUE(mesh->set(161, 9, true));
    NodeUtils::SetAttribute(Parse(c.record), mesh);
    EXPECT_EQ(mesh->getInt(161), c.expected) << c.record;
  }
}

// Values jsoncpp cannot convert would throw out of the library: the record
// is skipped whole, with an ERROR line naming it, and the node keeps its value.
TEST_F(AttributeRecordTest, ValuesOfTheWrongKindSkipTheRecordWithAnError) {
  // The bad values are text or containers where another kind is wanted, a plain number in place of
  // a vector, and numbers beyond a 32-bit int, such as 1e10 against a limit of 2147483647. For a
  // bad vector component the line must name the component. A bad "type" or "name", or a record
  // that is an array, is reported in the same way.
  struct Case {
    NodeType node_type;
    char const* record;
    char const* named;  // what the ERROR line must name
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
  for (Case const& c : cases) {
    ApiNode* node = Make(c.node_type);
    // Also shows that no record is applied in part: where "y" is text, the valid "x" of 0.5 must
    // not reach the node either.
    const Json::Value before = NodeToAttributes(node);
    // Created inside the loop, so it collects the lines of this record alone and the count below
    // can be exactly one.
    ErrorLogCapture errors;
    NodeUtils::SetAttribute(Parse(c.record), node);
    node->evaluate();
    EXPECT_EQ(NodeToAttributes(node), before) << c.record;
    const std::vector<std::string> lines = errors.Lines();
    // An ASSERT, because the checks below read lines[0].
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
    char const* record;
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
  for (Case const& c : cases) {
    ApiNode* node = Make(c.node_type);
    Json::Value record = GetPinInfo(node, node->pinIx(c.pin), true);
    Json::Value expected = Parse(c.record);
    // The list depends on the engine's table, so it is asked for at run time instead of being
    // spelled out in the cases.
    expected["node_ids"] = CompatibleIds(node->pinTypeIx(node->pinIx(c.pin)));
    // Ranges are the engine's floats widened to doubles.
    for (char const* range : {"min", "max", "sld_min", "sld_max"}) {
      for (char const* axis : {"x", "y", "z"}) {
        // isMember comes before the indexing because operator[] on a non-const jsoncpp value adds
        // a null member for an absent key, and that would spoil the comparison. Int ranges stay as
        // parsed.
        if (expected.isMember(range) && expected[range].isMember(axis) && expected["type"] == "float") {
          // Turns 0.0001 into the double of its nearest float, and a whole number such as 180,
          // which is parsed as an int, into a real, since jsoncpp does not treat the two kinds as
          // equal.
          expected[range][axis] = static_cast<double>(expected[range][axis].asFloat());
        }
      }
    }
    EXPECT_EQ(record, expected) << Message::JsonToString(record);
  }
}

// A node type of the table with a pin that `wanted` picks, or 0.
std::pair<NodeType, PinId> FindPin(std::function<bool(ApiPinInfo const&)> const& wanted) {
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  for (size_t t = 0; t < count; ++t) {
    for (size_t p = 0; p < ApiInfo::pinCount(types[t]); ++p) {
      ApiPinInfo const* info = ApiInfo::pinInfoIx(types[t], p);
      // Gives back the pin's id, not its position; callers find the position again with pinIx on
      // the node they make.
      if (info && wanted(*info)) return {types[t], info->mId};
    }
  }
  return {0, 0};
}

TEST_F(PinRecordTest, EmptyListsAreWrittenAsNull) {
  auto no_choices = FindPin([](ApiPinInfo const& p) { return p.mType == PT_ENUM && p.mEnumInfo.mChoices.empty(); });
  // CompatibleIds stays null when the engine lists no node type, so isNull picks out such a pin.
  auto no_types = FindPin([](ApiPinInfo const& p) { return CompatibleIds(p.mType).isNull(); });
  ASSERT_NE(no_choices.first, 0) << "no enumeration pin without choices in the engine's table";
  ASSERT_NE(no_types.first, 0) << "no pin whose type no node type feeds in the engine's table";
  {
    ApiNode* node = Make(no_choices.first);
    Json::Value record = GetPinInfo(node, node->pinIx(no_choices.second), true);
    EXPECT_EQ(record["type"], "enum");
    // Checked before the lookup below, because operator[] gives null for a missing member too and
    // would add it here.
    EXPECT_TRUE(record.isMember("values"));
    EXPECT_TRUE(record["values"].isNull());
  }
  {
    ApiNode* node = Make(no_types.first);
    Json::Value record = GetPinInfo(node, node->pinIx(no_types.second), true);
    EXPECT_TRUE(record.isMember("node_ids"));
    EXPECT_TRUE(record["node_ids"].isNull());
  }
}

TEST_F(PinRecordTest, ThreeComponentsAtMost) {
  ApiNode* camera = Make(13);
  Json::Value record = GetPinInfo(camera, camera->pinIx(133), true);
  EXPECT_EQ(record["dim"], 3);
  // getMemberNames returns every key, sorted, so this also rules out a "w".
  EXPECT_EQ(record["min"].getMemberNames(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(PinRecordTest, TexturePinCarriesItsKindOnly) {
  ApiNode* material = Make(17);
  Json::Value record = GetPinInfo(material, material->pinIx(30), true);
  EXPECT_EQ(record["type"], "texture");
  // The member must be absent, not 0 or null.
  EXPECT_FALSE(record.isMember("dim"));
  EXPECT_TRUE(record["node_ids"].isArray());
}

}  // namespace
}  // namespace Vorlux
