// The imager and post-processing setters: node records applied in place to
// the render target's nodes on pins 78 and 136, made when the pin is empty.
#include <gtest/gtest.h>

#include <functional>

#include "../nodegraph/error_log_capture.h"
#include "nodegraph/node_json.h"
#include "setter_fixture.h"
#include "utils/message.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/postproc.h"

namespace Vorlux {
namespace {

// Runs each check on both setters by looping over a table that pairs a setter with its pin, node
// type and error text. Most tests either serialize the live node, alter that record and send it
// back, or build a small record by hand, then compare the node, its values and the logged lines.
// Tests of an empty pin disconnect the fixture's node first and need not restore it, because the
// next test gets a new target. A bad top record refuses the whole document, while a bad part below
// it is skipped alone.
struct Target {
  char const* name;
  PinId pin;
  NodeType type;
  std::function<void(std::string const&)> set;
  char const* missing;
};

// `name` is more than a label for failures: it is built into the expected "Skipped imager
// document" and "Skipped postproc document" lines, so it must match the setters' wording.
std::vector<Target> const& Targets() {
  static const std::vector<Target> targets = {
      {"imager", 78, 15, ImagerSetter::Set, "No Imager Node found. Quitting."},
      {"postproc", 136, 61, PostprocSetter::Set, "No Postproc Node found. Quitting."},
  };
  return targets;
}

using NodeRecordSetterTest = SetterTest;

// The node's record with the value of its first float pin set to `value`
// (a float pin's value node keeps its value as attribute "value").
Json::Value WithFirstFloat(ApiNode* node, double value, PinId* pin) {
  Json::Value record = NodeUtils::NodeToStr(node, true);
  // Relies on the record listing its "nodes" in pin order, so that one index serves both the node
  // and the record. If there is no float pin, `pin` keeps the caller's value and the record comes
  // back unaltered.
  for (uint32_t index = 0; index < node->pinCount(); ++index) {
    if (node->pinTypeIx(index) != PT_FLOAT) continue;
    *pin = node->pinIdIx(index);
    // The loop variable has to be a reference; a copy would leave the record unchanged.
    for (Json::Value& param : record["nodes"][index]["params"]) {
      if (param["name"] != "value") continue;
      // The same number goes into x, y and z, so the result does not depend on which of them a
      // float is read from.
      for (char const* axis : {"x", "y", "z"}) param["value"][axis] = value;
    }
    break;
  }
  return record;
}

TEST_F(NodeRecordSetterTest, AMatchingRecordUpdatesTheNodeInPlace) {
  for (Target const& t : Targets()) {
    ApiNode* node = target_->inputNode(t.pin);
    ASSERT_NE(node, nullptr) << t.name;
    PinId pin = 0;
    // 0.75 has an exact binary form, so it passes through JSON, double and float without rounding
    // and can be compared with ==.
    Json::Value record = WithFirstFloat(node, 0.75, &pin);
    record["name"] = std::string("My ") + t.name;
    t.set(Message::JsonToString(record));
    EXPECT_EQ(target_->inputNode(t.pin), node) << t.name;
    EXPECT_STREQ(node->name(), record["name"].asCString());
    EXPECT_EQ(node->getPinFloat(pin), 0.75f) << t.name;
  }
}

TEST_F(NodeRecordSetterTest, RecordsOfAnotherTypeOrNullChangeNothing) {
  for (Target const& t : Targets()) {
    ApiNode* node = target_->inputNode(t.pin);
    // A snapshot of the whole record, so a change to any value in it is caught, not just one to
    // the float altered below.
    const Json::Value before = NodeUtils::NodeToStr(node, true);
    PinId pin = 0;
    Json::Value other = WithFirstFloat(node, 0.75, &pin);
    // 33 matches neither 15 nor 61. The altered float stays in the record, so applying it despite
    // the type would show in the comparison.
    other["type"] = 33;
    for (std::string const& text : {Message::JsonToString(other), std::string("null\n"), std::string("{}")}) {
      ErrorLogCapture errors;
      t.set(text);
      EXPECT_EQ(target_->inputNode(t.pin), node) << t.name << " " << text;
      EXPECT_EQ(NodeUtils::NodeToStr(node, true), before) << t.name << " " << text;
      // These documents are ignored silently, unlike the malformed ones further down, which log a
      // line.
      EXPECT_TRUE(errors.Lines().empty()) << t.name << " " << text;
    }
  }
}

TEST_F(NodeRecordSetterTest, AnEmptyPinGetsItsNodeFirst) {
  for (Target const& t : Targets()) {
    // Connecting null empties the pin that the fixture had filled.
    ASSERT_TRUE(target_->connectTo(t.pin, nullptr, true, false));
    t.set(std::string("{\"type\": ") + std::to_string(t.type) + ", \"name\": \"Fresh\"}");
    ApiNode* node = target_->inputNode(t.pin);
    ASSERT_NE(node, nullptr) << t.name;
    EXPECT_EQ(node->type(), t.type);
    // The new node must belong to its pin, like the ones made along with the render target.
    EXPECT_TRUE(node->pinOwned());
    EXPECT_STREQ(node->name(), "Fresh");
  }
}

TEST_F(NodeRecordSetterTest, ABadDocumentMakesNoNodeOnAnEmptyPin) {
  for (Target const& t : Targets()) {
    ASSERT_TRUE(target_->connectTo(t.pin, nullptr, true, false));
    ErrorLogCapture errors;
    // The type is an array, so the record must be refused before a node is made for it; otherwise
    // the pin would no longer be empty.
    t.set("{\"type\": [1]}");
    EXPECT_EQ(target_->inputNode(t.pin), nullptr) << t.name;
    EXPECT_EQ(errors.Lines(),
              std::vector<std::string>{std::string("Skipped ") + t.name + " document: \"type\" is not an integer"});
  }
}

TEST_F(NodeRecordSetterTest, NoNodeToBeHadIsAnError) {
  for (Target const& t : Targets()) {
    ASSERT_TRUE(target_->connectTo(t.pin, nullptr, true, false));
    // Makes the engine refuse nodes of this type, so that "{}" on an empty pin ends in the error
    // for a missing node.
    testing::failNodeCreation(t.type);
    ErrorLogCapture errors;
    t.set("{}");
    // Reset before the checks, so the switch does not carry over into the next round or another
    // test.
    testing::resetFailureSwitches();
    EXPECT_EQ(target_->inputNode(t.pin), nullptr);
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{t.missing});
  }
}

// Bad documents: unparsable ones change nothing; records with values of the
// wrong kind are skipped where they stand, with an ERROR line, and the rest
// of the document still applies.
TEST_F(NodeRecordSetterTest, BadDocuments) {
  for (Target const& t : Targets()) {
    ApiNode* node = target_->inputNode(t.pin);
    const std::string type = std::to_string(t.type);
    const std::string skipped = std::string("Skipped ") + t.name + " document: ";
    ASSERT_GT(node->pinCount(), 0u) << t.name;
    // Taken from the live node so that the nested record below names a pin that exists and is
    // refused for its "type", not for an unknown pin.
    const std::string first_pin = node->pinNameIx(0);
    struct Case {
      std::string document;
      std::string error;
      bool renamed;  // the good part of the document ("name") applied
    } cases[] = {
        {"{\"type\": " + type + ",", "Failed to parse string {\"type\": " + type + ",", false},
        // A bad top record is the whole document: the line names it.
        {"{\"type\": \"" + type + "\", \"name\": \"New\"}", skipped + "\"type\" is not an integer", false},
        {"[" + type + "]", skipped + "the record is not an object", false},
        {"7", skipped + "the record is not an object", false},
        {"{\"type\": " + type + ", \"name\": \"New\", \"params\": 3}", skipped + "\"params\" is not an array", false},
        {"{\"type\": " + type + ", \"name\": \"New\", \"pin_owned\": \"no\"}", skipped + "\"pin_owned\"", false},
        // Bad parts below it are skipped where they stand, named by place.
        {"{\"type\": " + type + ", \"name\": \"New\", \"nodes\": [7]}", "Skipped pin entry of node \"New\"", true},
        {"{\"type\": " + type + ", \"name\": \"New\", \"nodes\": [{\"type\": \"x\", \"info\": {\"name\": \"" +
             first_pin + "\"}}]}",
         "Skipped node record \"\" on pin \"" + first_pin + "\" of node \"New\": \"type\"", true},
        {"{\"type\": " + type + ", \"name\": \"New\", \"params\": [{\"type\": 6, \"name\": \"v\", \"v\": \"1\"}]}",
         "Skipped attribute record \"v\"", true},
    };
    for (Case const& c : cases) {
      // The name shows whether the good part was applied, and some cases leave "New" behind, so it
      // is put back before each document.
      node->setName("Old");
      ErrorLogCapture errors;
      t.set(c.document);
      EXPECT_EQ(target_->inputNode(t.pin), node) << c.document;
      EXPECT_STREQ(node->name(), c.renamed ? "New" : "Old") << c.document;
      const std::vector<std::string> lines = errors.Lines();
      ASSERT_EQ(lines.size(), 1u) << c.document;
      EXPECT_EQ(lines[0].rfind(c.error, 0), 0u) << lines[0];
    }
  }
}

}  // namespace
}  // namespace Vorlux
