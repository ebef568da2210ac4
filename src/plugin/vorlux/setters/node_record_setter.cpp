/*
 * Applies a front-end node record to the node on one render-target pin. The text overload parses
 * and hands on to the document overload, which checks the record, finds or makes the node and
 * updates it in place.
 */
#include "vorlux/setters/node_record_setter.h"

#include <glog/logging.h>

#include "nodegraph/node_json.h"
#include "utils/document_reader.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {

void ApplyNodeRecord(std::string const& json, NodeRecordTarget const& target, ApiNode*& node) {
  Json::Value document;
  if (ParseSetterDocument(json, document)) ApplyNodeRecord(document, target, node);
}

void ApplyNodeRecord(Json::Value const& document, NodeRecordTarget const& target,
                     ApiNode*& node) {  // Checked before the node is looked for, so a bad document makes none.
  const std::string problem = NodeUtils::RecordProblem(document);
  if (!problem.empty()) {
    LOG(ERROR) << "Skipped " << target.document << " document: " << problem;
    return;
  }

  ApiNode* render_target = VorluxManager::RenderTarget();
  // Without a render target the caller's pointer becomes null, so it cannot keep a node of an
  // earlier target.
  node = render_target ? render_target->inputNode(target.pin) : nullptr;
  // Only an empty pin gets a node of the target's type; a node already there is kept.
  if (!node && render_target) node = render_target->createInternal(target.pin, target.type, true, true);
  if (!node) {
    LOG(ERROR) << target.missing;
    return;
  }
  NodeUtils::UpdateNode(document, node, 0, nullptr, false);
}

}  // namespace Vorlux
