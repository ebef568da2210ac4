// Node records: writing a tree, reading it into new nodes, updating a tree in
// place, the texture placement fix, and records with values of the wrong kind.
#include "nodegraph/node_json.h"

#include <gtest/gtest.h>

#include <vorlux/info.h>

#include "engine_fixture.h"
#include "error_log_capture.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

using NodeRecordTest = EngineTest;

constexpr PinId kDiffuse = 30;   // texture pin of material 17, default input an RGB colour (33)
constexpr PinId kBump = 18;      // texture pin of material 17 without a default input
constexpr PinId kNormal = 119;   // the same
constexpr PinId kOpacity = 125;  // texture pin whose default input is a float value (31)

// Lets the tests write records as JSON text; "null" and bare values such as 42 are used as records
// too.
Json::Value Parse(std::string const& text) { return Message::StringToJson(text); }

// The entry of the pin called `pin_name` in a record's "nodes".
Json::Value Entry(Json::Value const& record, std::string const& pin_name) {
  // Matches on the pin's own name in "info", not on the entry's "name", which belongs to the node
  // on the pin or, for an empty pin, to the owner.
  for (Json::Value const& entry : record["nodes"]) {
    if (entry["info"]["name"] == pin_name) return entry;
  }
  // A missing pin gives a null value instead of a failure, so the comparison in the calling test
  // is what reports it.
  return Json::Value();
}

// Like Entry, but returns a reference into `record`, so a write through it changes the record
// itself. Call it while the entries are still objects: looking up "info" by name in a number or an
// array is an error in JsonCpp.
Json::Value& EntryRef(Json::Value& record, std::string const& pin_name) {
  for (Json::Value& entry : record["nodes"]) {
    if (entry["info"]["name"] == pin_name) return entry;
  }
  // The function has to return a reference even when nothing matches. This stand-alone value lets
  // the test run on after the recorded failure without touching `record`.
  static Json::Value none;
  ADD_FAILURE() << "no pin " << pin_name;
  return none;
}

// Engine calls take pin ids while records name pins by text, so tests use this to get from one to
// the other, for example from 18 to "bump".
std::string PinName(ApiNode* node, PinId pin) { return node->pinName(pin); }

// --- writing

TEST_F(NodeRecordTest, AttributesOnlyGiveParamsAndNoNodes) {
  ApiNode* mesh = Make(1);
  mesh->setName("Box");
  Json::Value record = NodeUtils::NodeToStr(mesh, true);
  EXPECT_EQ(record["name"], "Box");
  EXPECT_EQ(record["type"], 1);
  EXPECT_EQ(record["pin_owned"], false);
  // One params entry is expected per attribute, so an attribute that was left out would show up
  // here.
  EXPECT_EQ(record["params"].size(), mesh->attrCount());
  EXPECT_FALSE(record.isMember("nodes"));
}

// The `true` passed to NodeToStr asks for the full pin description, which includes "label". With
// `false`, as in the empty-pin tests below, "info" holds just the pin's name.
TEST_F(NodeRecordTest, PinsOnlyGiveNodesAndNoParams) {
  ApiNode* material = Make(17, true);
  Json::Value record = NodeUtils::NodeToStr(material, true);
  EXPECT_FALSE(record.isMember("params"));
  ASSERT_EQ(record["nodes"].size(), material->pinCount());
  // Pin entries come in pin index order, each with its pin record.
  for (uint32_t index = 0; index < material->pinCount(); ++index) {
    EXPECT_EQ(record["nodes"][index]["info"]["name"], material->pinNameIx(index));
    EXPECT_TRUE(record["nodes"][index]["info"].isMember("label"));
  }
  Json::Value diffuse = Entry(record, PinName(material, kDiffuse));
  EXPECT_EQ(diffuse["type"], 33);
  EXPECT_EQ(diffuse["pin_owned"], true);
}

// A node with neither attributes nor pins writes null, and stands on a pin
// in the empty-pin form.
TEST_F(NodeRecordTest, ANodeWithNothingToWriteIsNull) {
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  NodeType bare = 0;
  // Stops at the first type that has neither attributes nor pins. Zero doubles as "not found yet",
  // and the assertion after the loop turns a table without such a type into a failure instead of a
  // test that checks nothing.
  for (size_t i = 0; i < count && !bare; ++i) {
    if (ApiInfo::attributeCount(types[i]) == 0 && ApiInfo::pinCount(types[i]) == 0) bare = types[i];
  }
  ASSERT_NE(bare, 0) << "the engine's table has no node type without attributes and pins";
  ApiNode* node = Make(bare);
  EXPECT_TRUE(NodeUtils::NodeToStr(node, true).isNull());

  ApiNode* target = Make(56);
  target->setName("View");
  const PinId pin = target->pinId("environment");
  ASSERT_TRUE(target->connectTo(pin, node, true, false));
  // The pin does hold a node here, but that node's record is null, so the entry falls back to the
  // owner's name "View" and type 0, exactly as if the pin were empty.
  EXPECT_EQ(Entry(NodeUtils::NodeToStr(target, false), "environment"),
            Parse(R"({"name": "View", "type": 0, "info": {"name": "environment"}})"));
}

TEST_F(NodeRecordTest, AnEmptyPinTakesTheOwnersNameAndTypeZero) {
  ApiNode* material = Make(17);
  material->setName("Oak");
  Json::Value entry = Entry(NodeUtils::NodeToStr(material, false), PinName(material, kBump));
  // The whole entry is compared, so an additional member such as "pin_owned" or "params" on an
  // empty pin would fail the test.
  EXPECT_EQ(entry, Parse(R"({"name": "Oak", "type": 0, "info": {"name": "bump"}})"));
}

// Three pins show the rule. Diffuse holds a link to Behind and is written as Behind, type 17. Bump
// holds a link with nothing behind it and is written as an empty pin. Normal holds outer, then
// inner, then Behind: only outer is passed over, so the entry is inner with type 30007, and Behind
// stands in inner's own "nodes".
TEST_F(NodeRecordTest, LinkNodesAreLookedThroughOnceToTheirFirstPin) {
  ApiNode* material = Make(17);
  ApiNode* behind = Make(17);
  behind->setName("Behind");
  ApiNode* link = Make(30007);
  ASSERT_TRUE(link->connectTo(82, behind, true, false));
  ASSERT_TRUE(material->connectTo(kDiffuse, link, true, false));
  ApiNode* empty_link = Make(30007);
  ASSERT_TRUE(material->connectTo(kBump, empty_link, true, false));
  ApiNode* outer = Make(30007);
  ApiNode* inner = Make(30007);
  ASSERT_TRUE(inner->connectTo(82, behind, true, false));
  ASSERT_TRUE(outer->connectTo(82, inner, true, false));
  ASSERT_TRUE(material->connectTo(kNormal, outer, true, false));
  material->setName("Front");

  Json::Value record = NodeUtils::NodeToStr(material, false);
  Json::Value looked_through = Entry(record, PinName(material, kDiffuse));
  EXPECT_EQ(looked_through["type"], 17);
  EXPECT_EQ(looked_through["name"], "Behind");
  EXPECT_EQ(Entry(record, PinName(material, kBump)),
            Parse(R"({"name": "Front", "type": 0, "info": {"name": "bump"}})"));
  Json::Value second_link = Entry(record, PinName(material, kNormal));
  EXPECT_EQ(second_link["type"], 30007);
  EXPECT_EQ(second_link["nodes"][0]["name"], "Behind");
}

TEST_F(NodeRecordTest, ANodeOnTwoPinsIsWrittenTwiceAndReadAsTwoNodes) {
  ApiNode* material = Make(17);
  ApiNode* shared = Make(33);
  ASSERT_TRUE(material->connectTo(kDiffuse, shared, true, false));
  ASSERT_TRUE(material->connectTo(kBump, shared, true, false));
  Json::Value record = NodeUtils::NodeToStr(material, true);
  Json::Value diffuse = Entry(record, PinName(material, kDiffuse));
  Json::Value bump = Entry(record, PinName(material, kBump));
  EXPECT_EQ(diffuse["type"], 33);
  // "info" describes the pin and so differs between the two entries. With it removed, what is left
  // describes the shared node and must be identical.
  diffuse.removeMember("info");
  bump.removeMember("info");
  EXPECT_EQ(diffuse, bump);

  ApiNode* copy = NodeUtils::StrToNode(record, 0, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  ApiNode* first = copy->connectedNode(kDiffuse);
  ApiNode* second = copy->connectedNode(kBump);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A record has no notion of a shared node, so the reader makes one node per entry. Two pins that
  // used the same node before end up with separate ones, and a later change to one no longer
  // reaches the other.
  EXPECT_NE(first, second);
  EXPECT_NE(first, shared);
}

// --- reading

TEST_F(NodeRecordTest, ATreeReadBackWritesTheSameRecord) {
  ApiNode* material = Make(17, true);
  material->setName("Walnut");
  ApiNode* image = Make(34);
  image->setName("Grain");
  // Node types and attribute ids are separate number ranges: 34 is the image's type in Make and
  // its file name attribute here.
  ASSERT_TRUE(image->set(34, "/textures/walnut.png", true));
  ASSERT_TRUE(image->setPinValue(57, 1.8f, true));
  ASSERT_TRUE(material->connectTo(kBump, image, true, false));
  ApiNode* colour = material->connectedNode(kDiffuse);
  ASSERT_NE(colour, nullptr);
  ASSERT_TRUE(colour->set(185, Vec3<float>{0.5f, 0.25f, 0.125f}, true));

  const Json::Value record = NodeUtils::NodeToStr(material, true);
  ApiNode* copy = NodeUtils::StrToNode(record, 0, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, material);
  EXPECT_EQ(NodeUtils::NodeToStr(copy, true), record);
  EXPECT_EQ(copy->graphOwner(), Root());
  ApiNode* copied_image = copy->connectedNode(kBump);
  ASSERT_NE(copied_image, nullptr);
  EXPECT_FALSE(copied_image->pinOwned());  // a free node, linked
  EXPECT_EQ(copied_image->graphOwner(), Root());
  EXPECT_TRUE(copy->connectedNode(kDiffuse)->pinOwned());
}

// Every node type of the table, with the engine's defaults on its empty pins:
// its record read into a new node writes the same record.
TEST_F(NodeRecordTest, EveryNodeTypeReadsBackAsTheSameRecord) {
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  ASSERT_GT(count, 0u);
  // Comparing records is not enough by itself. A value that was skipped while reading could still
  // match, because the new node may already hold the same default. An empty error log rules that
  // out.
  ErrorLogCapture errors;
  for (size_t i = 0; i < count; ++i) {
    ApiNode* node = Make(types[i], true);
    ASSERT_NE(node, nullptr);
    const Json::Value record = NodeUtils::NodeToStr(node, true);
    if (record.isNull()) continue;  // nothing to write (see above)
    ApiNode* copy = NodeUtils::StrToNode(record, 0, nullptr, 0);
    ASSERT_NE(copy, nullptr) << types[i];
    EXPECT_EQ(NodeUtils::NodeToStr(copy, true), record) << "type " << types[i];
  }
  EXPECT_TRUE(errors.Lines().empty());
}

// An attribute called "type" travels in the record's "type" member, even
// inside "params".
TEST_F(NodeRecordTest, AnAttributeNamedTypeTravelsInItsParams) {
  ApiNode* node = nullptr;
  AttributeId id = 0;
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  // The inner `break` leaves just the attribute loop; the `!node` condition then ends the outer
  // one, so the first match is used.
  for (size_t t = 0; t < count && !node; ++t) {
    for (size_t a = 0; a < ApiInfo::attributeCount(types[t]); ++a) {
      ApiAttributeInfo const* info = ApiInfo::attributeInfoIx(types[t], a);
      if (info->mType == AT_INT && info->mName == std::string("type")) {
        node = Make(types[t]);
        id = info->mId;
        break;
      }
    }
  }
  ASSERT_NE(node, nullptr) << "the engine's table has no int attribute named \"type\"";
  // The value 7 has to come back as the attribute's value while the node keeps its own type. The
  // two checks at the end would catch either one being read in place of the other.
  ASSERT_TRUE(node->set(id, 7, true));
  const Json::Value record = NodeUtils::NodeToStr(node, true);
  ApiNode* copy = NodeUtils::StrToNode(record, 0, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), node->type());
  EXPECT_EQ(copy->getInt(id), 7);
}

// "pin_owned" has a meaning only for a node standing on a pin. The top record has no pin above it,
// so its `true` is ignored and the node goes into the root graph.
TEST_F(NodeRecordTest, TheTopNodeIsFreeWhateverItsRecordSays) {
  ApiNode* node = NodeUtils::StrToNode(Parse(R"({"type": 33, "pin_owned": true, "name": "Top"})"), 0, nullptr, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->pinOwned());
  EXPECT_EQ(node->graphOwner(), Root());
  EXPECT_STREQ(node->name(), "Top");
}

TEST_F(NodeRecordTest, RecordsThatMakeNoNodeGiveNull) {
  for (char const* text : {"null", R"({"type": 0})", R"({"type": 424242})"}) {
    // Counted anew for each text, so a node that was created and then given up would be noticed
    // even though the result is null.
    const size_t before = testing::liveItemCount();
    EXPECT_EQ(NodeUtils::StrToNode(Parse(text), 0, nullptr, 0), nullptr) << text;
    EXPECT_EQ(testing::liveItemCount(), before) << text;
  }
}

// The entry's "name" is the owner's by the writer's convention, so the "x" must not lead to a node
// being made.
TEST_F(NodeRecordTest, AnEmptyPinEntryReadsAsAnEmptyPin) {
  Json::Value record = Parse(R"({"type": 17, "nodes": [{"name": "x", "type": 0, "info": {"name": "bump"}}]})");
  ApiNode* material = NodeUtils::StrToNode(record, 0, nullptr, 0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->connectedNode(kBump), nullptr);
}

// --- updating in place

class UpdateNodeTest : public EngineTest {
 protected:
  // Some tests call this again inside a loop to start each case from a new tree. The three members
  // then point into the new tree, so pointers taken from them earlier must not be carried over.
  void SetUp() override {
    EngineTest::SetUp();
    material_ = Make(17, true);
    material_->setName("Oak");
    free_ = Make(33);
    ASSERT_TRUE(material_->connectTo(kBump, free_, true, false));
    owned_ = material_->connectedNode(kDiffuse);
    ASSERT_TRUE(owned_ && owned_->pinOwned());
  }

  // The material's record with one pin entry replaced.
  Json::Value WithEntry(PinId pin, std::string const& entry) {
    Json::Value record = NodeUtils::NodeToStr(material_, true);
    Json::Value& slot = EntryRef(record, PinName(material_, pin));
    // The pin is found by the name in "info", and the replacement texts leave that out. It is
    // copied before the slot is overwritten and put back afterwards, otherwise the entry would
    // belong to no pin.
    Json::Value info = slot["info"];
    slot = Parse(entry);
    slot["info"] = info;
    return record;
  }

  ApiNode* material_ = nullptr;
  ApiNode* free_ = nullptr;   // linked to the bump pin
  ApiNode* owned_ = nullptr;  // the diffuse pin's internal colour
};

// The tests of UpdateNode rely on three results: -1 when the top record is not applied, 0 when it
// is applied with the tree's structure unchanged, and 1 when a node on some pin was added,
// replaced or removed.
TEST_F(UpdateNodeTest, MatchingTypesUpdateNamesAndValuesInPlace) {
  Json::Value record = NodeUtils::NodeToStr(material_, true);
  record["name"] = "Walnut";
  Json::Value& colour = EntryRef(record, PinName(material_, kDiffuse));
  // The components are exact in binary floating point, so the colour can be compared for equality
  // below without a tolerance.
  colour["params"][0]["value"] = Parse(R"({"x": 0.5, "y": 0.5, "z": 0.0})");
  EXPECT_EQ(NodeUtils::UpdateNode(record, material_, 0, nullptr, false), 0);
  EXPECT_STREQ(material_->name(), "Walnut");
  // Same pointer as before: the values were written into the existing node, not into a
  // replacement.
  EXPECT_EQ(material_->connectedNode(kDiffuse), owned_);
  EXPECT_EQ(owned_->getFloat3(185), (Vec3<float>{0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(material_->connectedNode(kBump), free_);
}

// The top record must match the node's type, here 17. A record of type 16 or one with no type is
// refused as a whole, so the name "X" is not applied either. On a pin entry, by contrast, a
// different type asks for a replacement and a missing type asks for an empty pin.
TEST_F(UpdateNodeTest, RecordsThatAreNotAppliedLeaveTheTreeAlone) {
  const Json::Value before = NodeUtils::NodeToStr(material_, true);
  for (char const* text : {"null", R"({"type": 0, "name": "X"})", R"({"type": 16, "name": "X"})", R"({"name": "X"})"}) {
    EXPECT_EQ(NodeUtils::UpdateNode(Parse(text), material_, 0, nullptr, false), -1) << text;
    EXPECT_EQ(NodeUtils::NodeToStr(material_, true), before) << text;
  }
}

TEST_F(UpdateNodeTest, StructuralChangesOfOnePin) {
  // Type 0 and type -1 are easy to confuse: on the bump pin, 0 leaves the node where it is and
  // gives 0, while -1 removes it and gives 1. When a requested type cannot be made, the old node
  // has to stay on its pin and the result is 0.
  struct Case {
    char const* what;
    PinId pin;
    char const* entry;
    int result;
    NodeType now_on_pin;  // 0: the pin is empty afterwards
    bool old_destroyed;   // the node that was on the pin
  } cases[] = {
      {"an empty-pin request unlinks and destroys a free node", kBump, R"({"type": -1})", 1, 0, true},
      {"a missing type is an empty-pin request", kBump, R"({"name": "x"})", 1, 0, true},
      {"another type replaces a free node by a linked free node", kBump, R"({"type": 31})", 1, 31, true},
      {"another type replaces a pin-owned node by an internal one", kDiffuse, R"({"type": 34})", 1, 34, true},
      {"an empty pin that asks for a type gets an internal node", kNormal, R"({"type": 33})", 1, 33, false},
      {"an empty pin that asks to be empty stays so", kNormal, R"({"type": -1})", 0, 0, false},
      {"an empty-pin entry changes nothing", kBump, R"({"type": 0})", 0, 33, false},
      {"a type the engine cannot make keeps the free node", kBump, R"({"type": 424242})", 0, 33, false},
      {"a type the engine cannot make keeps the internal node", kDiffuse, R"({"type": 424242})", 0, 33, false},
  };
  for (Case const& c : cases) {
    SetUp();  // a fresh tree per case
    // Taken before the update, as the pin may hold something else afterwards. If the node was
    // destroyed, this pointer is good only for comparing and for isDestroyed. On the normal pin it
    // is null, so `old_destroyed` is not looked at for those rows.
    ApiNode* old = material_->connectedNode(c.pin);
    EXPECT_EQ(NodeUtils::UpdateNode(WithEntry(c.pin, c.entry), material_, 0, nullptr, false), c.result) << c.what;
    ApiNode* now = material_->connectedNode(c.pin);
    EXPECT_EQ(now ? now->type() : 0, c.now_on_pin) << c.what;
    if (old) {
      EXPECT_EQ(testing::isDestroyed(old), c.old_destroyed) << c.what;
    }
    // A replacement keeps the kind of the node it replaces: the bump pin held a free node, so its
    // successor lives in the root graph, while the other pins get a node they own.
    if (now && now != old && c.pin != kBump) {
      EXPECT_TRUE(now->pinOwned()) << c.what;
    }
    if (now && now != old && c.pin == kBump) {
      EXPECT_EQ(now->graphOwner(), Root()) << c.what;
    }
  }
}

// A structural change creates the node and stops there. The name and the file name in the same
// entry are not applied, so the image still has an empty file name although the update reports 1.
TEST_F(UpdateNodeTest, ANewNodeKeepsTheEnginesDefaults) {
  Json::Value record = WithEntry(kNormal, R"({"type": 34, "name": "Ignored",
      "params": [{"type": 11, "name": "filename", "filename": "/a.png"}]})");
  EXPECT_EQ(NodeUtils::UpdateNode(record, material_, 0, nullptr, false), 1);
  ApiNode* image = material_->connectedNode(kNormal);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->getString(34), "");
  EXPECT_STRNE(image->name(), "Ignored");
}

// The counterpart of the first row in the table above. There the free node hangs directly on the
// updated material and is destroyed; here it hangs on a node that a pin owns, so the same request
// takes away the link and the node lives on.
TEST_F(UpdateNodeTest, FreeNodesInsideAPinOwnedNodeAreUnlinkedNotDestroyed) {
  ApiNode* correction = material_->createInternal(kOpacity, 51, true, true);
  ASSERT_NE(correction, nullptr);
  ApiNode* inner = Make(33);
  ASSERT_TRUE(correction->connectTo(240, inner, true, false));

  Json::Value record = NodeUtils::NodeToStr(material_, true);
  Json::Value& opacity = EntryRef(record, PinName(material_, kOpacity));
  // A pin entry is itself a node record with its own "nodes", so the helper works one level down
  // as well. The entry for the opacity pin keeps its type 51, which makes the update descend into
  // the correction node instead of replacing it.
  EntryRef(opacity, correction->pinName(240))["type"] = -1;
  EXPECT_EQ(NodeUtils::UpdateNode(record, material_, 0, nullptr, false), 1);
  EXPECT_EQ(correction->connectedNode(240), nullptr);
  EXPECT_FALSE(testing::isDestroyed(inner));
}

TEST_F(UpdateNodeTest, AnUnknownPinNameChangesNothing) {
  Json::Value record = NodeUtils::NodeToStr(material_, true);
  // Type 33 can be made, so the unknown pin name is the one reason for nothing to happen. The item
  // count shows that no node was created before the name was looked up in vain.
  Json::Value extra = Parse(R"({"type": 33, "info": {"name": "noSuchPin"}})");
  record["nodes"].append(extra);
  const size_t before = testing::liveItemCount();
  EXPECT_EQ(NodeUtils::UpdateNode(record, material_, 0, nullptr, false), 0);
  EXPECT_EQ(testing::liveItemCount(), before);
}

// --- values of the wrong kind

// Each bad record is skipped with an ERROR line; everything else in the same
// document still applies.
TEST_F(UpdateNodeTest, MalformedRecordsAreSkippedAndTheRestApplies) {
  struct Case {
    char const* what;
    char const* bad_entry;  // put on the normal pin, beside a good name change
    char const* named;
  } cases[] = {
      {"type as text", R"({"type": "33"})", "\"type\""},
      {"type out of range", R"({"type": 1e10})", "\"type\""},
      {"pin_owned as text", R"({"type": 33, "pin_owned": "yes"})", "\"pin_owned\""},
      {"params not an array", R"({"type": 33, "params": {"type": 8}})", "\"params\""},
      {"nodes not an array", R"({"type": 33, "nodes": 5})", "\"nodes\""},
      {"entry not an object", R"(42)", "not an object"},
      {"entry as an array", R"([{"type": 33}])", "not an object"},
  };
  for (Case const& c : cases) {
    SetUp();
    Json::Value record = NodeUtils::NodeToStr(material_, true);
    record["name"] = "Walnut";
    Json::Value bad = Parse(c.bad_entry);
    // Only an object can carry the pin's name. The number and the array therefore cannot be tied
    // to a pin, which is why their message names just the owning node.
    if (bad.isObject()) bad["info"] = Parse(R"({"name": "normal"})");
    EntryRef(record, PinName(material_, kNormal)) = bad;
    // Created after the record is built, so it holds nothing but the lines written by the update.
    ErrorLogCapture errors;
    NodeUtils::UpdateNode(record, material_, 0, nullptr, false);
    EXPECT_STREQ(material_->name(), "Walnut") << c.what;
    EXPECT_EQ(material_->connectedNode(kNormal), nullptr) << c.what;
    const std::vector<std::string> lines = errors.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    // `named` includes the quotation marks around the member, so the bare word type elsewhere in
    // the message would not count.
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    // A bad record below the top is named by where it stood.
    const std::string place = bad.isObject() ? "Skipped node record \"\" on pin \"normal\" of node \"Walnut\": "
                                             : "Skipped pin entry of node \"Walnut\": ";
    // Searching backwards from position 0 can match only at the start, so this tests that the line
    // begins with `place`. The record's name is empty because the bad entries have none, and the
    // node is already called "Walnut", the name from the same document.
    EXPECT_EQ(lines[0].rfind(place, 0), 0u) << lines[0];
  }
}

TEST_F(NodeRecordTest, MalformedTopRecordsMakeNothing) {
  char const* records[] = {
      R"({"type": "17"})",           R"({"type": [17]})", R"({"type": 17, "pin_owned": {}})",
      R"({"type": 17, "nodes": 1})", R"([17])",           R"("material")",
  };
  for (char const* text : records) {
    ApiNode* target = Make(17);
    const Json::Value before = NodeUtils::NodeToStr(target, true);
    // Counted after `target` is made, so the comparison below covers only what the two calls leave
    // behind.
    const size_t items = testing::liveItemCount();
    ErrorLogCapture errors;
    EXPECT_EQ(NodeUtils::StrToNode(Parse(text), 0, nullptr, 0), nullptr) << text;
    EXPECT_EQ(NodeUtils::UpdateNode(Parse(text), target, 0, nullptr, false), -1) << text;
    // Two calls are given the bad text, one to read it and one to update from it, and together
    // they must log two lines.
    EXPECT_EQ(errors.Lines().size(), 2u) << text;
    EXPECT_EQ(testing::liveItemCount(), items) << text;
    EXPECT_EQ(NodeUtils::NodeToStr(target, true), before) << text;
  }
}

TEST_F(NodeRecordTest, ABadAttributeInsideAReadRecordSkipsOnlyThatAttribute) {
  // Holds one good attribute and three faulty parts. The text "no" for the bool attribute and the
  // array used as "info" each log a line; the entry whose pin name is the number 7 logs none,
  // which is why two lines are expected and not three.
  Json::Value record = Parse(R"({"type": 34, "params": [
      {"type": 11, "name": "filename", "filename": "/a.png"},
      {"type": 1, "name": "reload", "reload": "no"}],
    "nodes": [{"type": 31, "pin_owned": true, "info": {"name": 7}},
              {"type": 31, "pin_owned": true, "info": ["gamma"]}]})");
  ErrorLogCapture errors;
  ApiNode* image = NodeUtils::StrToNode(record, 0, nullptr, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->getString(34), "/a.png");
  EXPECT_EQ(errors.Lines().size(), 2u);  // the reload record and the entry whose "info" is an array
}

// --- texture placement

class PlacementTest : public EngineTest {
 protected:
  // An image texture with a transform node holding `scale` on the diagonal.
  ApiNode* Image(float scale) {
    ApiNode* image = Make(34);
    Matrix<float> m = gIdentityMatrixF;
    m[0][0] = m[1][1] = m[2][2] = scale;
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and this
    // function returns a node.
    EXPECT_TRUE(image->setPinValue(243, m, true));
    return image;
  }
  // Needs a node on the transform pin, as the result of connectedNode is used unchecked. One
  // diagonal element is enough, since Image sets all three alike.
  static float Scale(ApiNode* image) {
    Matrix<float> m = gIdentityMatrixF;
    image->connectedNode(243)->get(171, m);
    return m[0][0];
  }
};

TEST_F(PlacementTest, ANewTextureTakesThePlacementOfTheMaterialsTexture) {
  ApiNode* material = Make(17);
  ApiNode* reference = Image(4);
  ApiNode* added = Image(1);
  ASSERT_TRUE(material->connectTo(kDiffuse, reference, true, false));
  ASSERT_TRUE(material->connectTo(kBump, added, true, false));
  // `added` is already linked to the material when the fix runs. Its scale goes from 1 to the 4 of
  // the other texture.
  EXPECT_TRUE(NodeUtils::TryToCorrectNewNodeScale(added, material));
  EXPECT_EQ(Scale(added), 4);
}

// The pins are swapped compared with the test above, so the new texture now sits on the diffuse
// pin. If it were taken as its own reference its scale would stay 1 instead of becoming 3.
TEST_F(PlacementTest, TheNewTextureItselfIsNoReference) {
  ApiNode* material = Make(17);
  ApiNode* added = Image(1);
  ApiNode* reference = Image(3);
  ASSERT_TRUE(material->connectTo(kDiffuse, added, true, false));
  ASSERT_TRUE(material->connectTo(kBump, reference, true, false));
  EXPECT_TRUE(NodeUtils::TryToCorrectNewNodeScale(added, material));
  EXPECT_EQ(Scale(added), 3);
}

TEST_F(PlacementTest, NothingToCopy) {
  ApiNode* material = Make(17);
  ApiNode* added = Image(1);
  ApiNode* plain = Make(34);
  // Linking null clears the pin. The node is still of type 34, but both the search for a reference
  // and IsImage pass it over, because having a transform is part of what they ask for.
  ASSERT_TRUE(plain->connectTo(243, nullptr, true, false));  // no transform: not an image with a transform
  ASSERT_TRUE(material->connectTo(kBump, plain, true, false));
  EXPECT_FALSE(NodeUtils::TryToCorrectNewNodeScale(added, material));  // no reference
  EXPECT_FALSE(NodeUtils::TryToCorrectNewNodeScale(nullptr, material));
  EXPECT_FALSE(NodeUtils::TryToCorrectNewNodeScale(added, nullptr));
  EXPECT_FALSE(NodeUtils::TryToCorrectNewNodeScale(Make(33), material));  // not a texture
  // The second argument has to be a material; for any other node, such as this one of type 51, the
  // call returns false.
  ApiNode* not_material = Make(51);
  EXPECT_FALSE(NodeUtils::TryToCorrectNewNodeScale(added, not_material));
  EXPECT_FALSE(NodeUtils::IsImage(plain));
  EXPECT_TRUE(NodeUtils::IsImage(added));
  EXPECT_FALSE(NodeUtils::IsImage(nullptr));
}

}  // namespace
}  // namespace Vorlux
