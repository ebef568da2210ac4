// Node records (the JSON form of engine node trees that materials, library
// files and the imager settings travel in): a record either builds no node
// or builds a tree whose records, once read back, rebuild the same tree; applying a
// record in place never crashes.
#include <cstdint>
#include <exception>
#include <string>

#include <json/json.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

#include "nodegraph/node_json.h"
#include "nodegraph/node_utils.h"
#include "plugin_fuzz_support.h"
#include "utils/message.h"

using namespace Vorlux;
using VorluxFuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  VorluxFuzz::StartPluginSide(argc, argv);
  Check(apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr), "the engine starts");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  testing::resetEngine();
  Json::Value record;
  if (!Message::ParseJson(std::string(reinterpret_cast<char const*>(data), size), record)) return 0;
  NodeUtils::RecordProblem(record);
  ApiNode* node = nullptr;
  ApiNode* copy = nullptr;
  ApiNode* again = nullptr;
  try {
    node = NodeUtils::StrToNode(record, 0, nullptr, 0);
    Json::Value const written = node ? NodeUtils::NodeToStr(node, true) : Json::Value();
    // A node with neither attributes nor pins has no record (null).
    if (!written.isNull()) {
      copy = NodeUtils::StrToNode(written, 0, nullptr, 0);
      Check(copy != nullptr, "a node's own record builds a node");
      // A node with neither attributes nor pins is written in the empty-pin
      // form, and read back that pin keeps its default node: so the first
      // record can differ from the tree it was written from. Read back once,
      // the tree's record is a fixed point.
      Json::Value const rewritten = NodeUtils::NodeToStr(copy, true);
      again = NodeUtils::StrToNode(rewritten, 0, nullptr, 0);
      Check(again != nullptr, "a written record builds a node again");
      Check(NodeUtils::NodeToStr(again, true) == rewritten, "a written record builds the same tree");
    }
    if (copy) NodeUtils::UpdateNode(record, copy, 0, nullptr, false);
    if (node) NodeUtils::UpdateNode(written, node, 0, nullptr, false);
  } catch (std::exception const&) {
    // A JSON value of the wrong kind met on the way: the Ruby methods turn
    // this into an exception of the caller's; it must only not crash.
  }
  NodeUtils::SafeRecursiveDestroy(again);
  NodeUtils::SafeRecursiveDestroy(copy);
  NodeUtils::SafeRecursiveDestroy(node);
  return 0;
}
