/*
 * Ties the shared node-record path to the post-processing pin, with the node in use kept in one
 * pointer that SetNode can replace.
 */
#include "vorlux/setters/postproc.h"

#include "utils/engine_ids.h"
#include "vorlux/setters/node_record_setter.h"

namespace Vorlux {
namespace {

ApiNode* postproc_ = nullptr;
const NodeRecordTarget kPostproc{Ids::Pin::kPostproc, Ids::Node::kPostProcessing, "No Postproc Node found. Quitting.",
                                 "postproc"};

}  // namespace

// Makes no node; the first valid record does that when the pin is empty.
void PostprocSetter::Init() {}

void PostprocSetter::Set(std::string const& json) { ApplyNodeRecord(json, kPostproc, postproc_); }

void PostprocSetter::SetDocument(Json::Value const& document) { ApplyNodeRecord(document, kPostproc, postproc_); }

void PostprocSetter::SetNode(ApiNode* node) { postproc_ = node; }

}  // namespace Vorlux
