/*
 * Passes imager documents, as text or already parsed, to ApplyNodeRecord, along with one constant
 * record of pin, node type and messages and the cached node pointer that SetNode can replace.
 */
#include "vorlux/setters/imager.h"

#include "utils/engine_ids.h"
#include "vorlux/setters/node_record_setter.h"

namespace Vorlux {
namespace {

ApiNode* imager_ = nullptr;
const NodeRecordTarget kImager{Ids::Pin::kImager, Ids::Node::kCameraImager, "No Imager Node found. Quitting.",
                               "imager"};

}  // namespace

void ImagerSetter::Init() {}

void ImagerSetter::Set(std::string const& json) { ApplyNodeRecord(json, kImager, imager_); }

void ImagerSetter::SetDocument(Json::Value const& document) { ApplyNodeRecord(document, kImager, imager_); }

void ImagerSetter::SetNode(ApiNode* node) { imager_ = node; }

}  // namespace Vorlux
