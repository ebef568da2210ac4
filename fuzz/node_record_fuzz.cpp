// Node records (the JSON form of engine node trees that materials, library
// files and the imager settings travel in): a record either builds no node
// or builds a tree whose own record rebuilds the same tree; applying a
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
  try {
    node = NodeUtils::StrToNode(record, 0, nullptr, 0);
    if (node) {
      Json::Value const written = NodeUtils::NodeToStr(node, true);
      copy = NodeUtils::StrToNode(written, 0, nullptr, 0);
      Check(copy != nullptr, "a node's own record builds a node");
      Check(NodeUtils::NodeToStr(copy, true) == written, "a node's own record builds the same tree");
      NodeUtils::UpdateNode(record, copy, 0, nullptr, false);
      NodeUtils::UpdateNode(written, node, 0, nullptr, false);
    }
  } catch (std::exception const&) {
    // A JSON value of the wrong kind met on the way: the Ruby methods turn
    // this into an exception of the caller's; it must only not crash.
  }
  NodeUtils::SafeRecursiveDestroy(copy);
  NodeUtils::SafeRecursiveDestroy(node);
  return 0;
}
