// The render-target exchange with the front end: each page's render target
// leaves as engine scene text (without the scene around it) and comes back
// when the page becomes current.
#include <glog/logging.h>

#include <map>
#include <memory>
#include <set>

#include <vorlux/graph.h>
#include <vorlux/render_engine.h>

#include "nodegraph/node_utils.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/log_text.h"
#include "vorlux/environment_watcher.h"
#include "vorlux/page_table.h"
#include "vorlux/setters/camera.h"
#include "vorlux/setters/environment.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/setters/postproc.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

using TemporaryGraph = std::shared_ptr<ApiRootNodeGraph>;

// Destroyed on every way out of the caller.
TemporaryGraph MakeTemporaryGraph() {
  return TemporaryGraph(ApiRootNodeGraph::create(Ids::kSceneVersion), &NodeUtils::DestroyItem);
}

// Leaves only the render target copy and its internal inputs in `graph`.
void KeepOnlyRenderTargets(ApiNodeGraph* graph) {
  ApiItemArray owned;
  graph->getOwnedItems(owned);
  for (ApiItem* item : owned) {
    ApiNode* node = item->toNode();
    if (node && node->type() == Ids::Node::kRenderTarget) continue;
    item->destroy();
  }
}

// The geometry the new render target shares with the rest of the scene:
// that of the render target the engine has, else the shared group (the
// engine has none while a rebuilt "Default View" waits for the next
// update-and-restart).
ApiNode* SharedGeometry(ApiNode* old) {
  ApiNode* geometry = old ? old->connectedNode(Ids::Pin::kMesh) : nullptr;
  return geometry ? geometry : VorluxManager::GeometryGroup();
}

// A new render target in the scene with the imported one's inputs; null
// when the text is no engine scene or holds no render target.
ApiNode* BuildFromXml(std::string const& xml, ApiNode* old) {
  // Never copied: geometry, meshes, material maps and materials belong to
  // the scene, not to a page.
  static const std::set<NodeType> irrelevant_nodes = {Ids::Node::kGeometryGroup,  Ids::Node::kMesh,
                                                      Ids::Node::kScatter,        Ids::Node::kDiffuseMaterial,
                                                      Ids::Node::kGlossyMaterial, Ids::Node::kUniversalMaterial,
                                                      Ids::Node::kMaterialMap,    Ids::Node::kMetallicMaterial,
                                                      Ids::Node::kToonMaterial,   Ids::Node::kSpecularMaterial,
                                                      Ids::Node::kLayeredMaterial};

  std::string data = Strings::UpdateVxsXml(xml);
  TemporaryGraph graph = MakeTemporaryGraph();
  if (!graph) return nullptr;
  uint32_t version = 0;
  if (!graph->import(data.data(), data.size(), nullptr, version, nullptr, nullptr)) return nullptr;
  ApiNode* imported = graph->findFirstNode(Ids::Node::kRenderTarget);
  if (!imported) return nullptr;

  ApiRootNodeGraph* scene = ApiProjectManager::rootNodeGraph();
  ApiNode* target = ApiNode::create(Ids::Node::kRenderTarget, scene, true);
  if (!target) return nullptr;
  target->setUIOperationFlags(Ids::kOwnNodeUiFlags);

  for (uint32_t i = 0; i < imported->pinCount(); ++i) {
    // The geometry pin comes first: the exported text never has anything
    // on it, and the page must still show the model.
    if (imported->pinIdIx(i) == Ids::Pin::kMesh) {
      if (ApiNode* geometry = SharedGeometry(old)) target->connectToIx(i, geometry, false, false);
      continue;
    }
    ApiNode* in = imported->connectedNodeIx(i);
    if (!in || irrelevant_nodes.count(in->type())) continue;
    if (in->pinOwned()) {
      target->copyFromIx(i, in, false);
      continue;
    }
    ApiItem* copy = scene->copyItemTree(in);
    if (ApiNode* node = copy ? copy->toNode() : nullptr) target->connectToIx(i, node, false, false);
  }
  return target;
}

// Points each setter at the node on its render-target pin; a setter whose
// pin is empty keeps its node.
void PointSettersAt(ApiNode* target) {
  using SetNodeFn = void (*)(ApiNode*);
  static const std::map<PinId, SetNodeFn> render_setters = {
      {Ids::Pin::kCamera, &CameraSetter::SetNode},     {Ids::Pin::kEnvironment, &EnvironmentSetter::SetNode},
      {Ids::Pin::kImager, &ImagerSetter::SetNode},     {Ids::Pin::kKernel, &KernelSetter::SetNode},
      {Ids::Pin::kPostproc, &PostprocSetter::SetNode},
  };
  for (auto const& entry : render_setters) {
    if (ApiNode* node = target->connectedNode(entry.first)) entry.second(node);
  }
}

}  // namespace

std::string VorluxManager::GetRenderTargetXml(std::string const& page) {
  auto& targets = PageTable::RenderTargets();
  auto found = targets.find(page);
  ApiNode* source = found != targets.end() ? found->second : ApiRenderEngine::getRenderTargetNode();
  if (!source) return std::string();

  TemporaryGraph graph = MakeTemporaryGraph();
  if (!graph) return std::string();
  ApiItem* copied = graph->copyItemTree(source);
  ApiNode* copy = copied ? copied->toNode() : nullptr;
  if (!copy) return std::string();
  copy->connectTo(Ids::Pin::kMesh, nullptr, true, false);
  copy->configureEmptyPins();
  // Copied meshes, materials and other free nodes go; the render target
  // and its internal inputs stay.
  KeepOnlyRenderTargets(graph.get());
  char const* text = graph->exportToString(nullptr, true);
  return text ? std::string(text) : std::string();
}

void VorluxManager::SetRenderTargetXml(std::string const& page, std::string const& xml) {
  auto& targets = PageTable::RenderTargets();
  std::string& current_page = PageTable::CurrentPage();
  ApiNode* old = ApiRenderEngine::getRenderTargetNode();

  // Find or build the page's render target.
  ApiNode* target = nullptr;
  auto found = targets.find(page);
  if (page == PageTable::kDefaultPage || found == targets.end()) {
    // Made the engine's render target by the next update-and-restart.
    target = BuildFromXml(xml, old);
    if (!target) {
      LOG(INFO) << "Page " << Quoted(page) << ": its render-target XML was not accepted; the page stays as it was";
      return;
    }
    LOG(INFO) << "Page " << Quoted(page) << ": render target built from its XML (" << xml.size() << " bytes)";
  } else {
    target = found->second;
    ApiRenderEngine::setRenderTargetNode(target);
    LOG(INFO) << "Page " << Quoted(page) << ": its render target is current again";
  }

  // Make it the page's and the current one.
  target->setName(page.c_str());
  current_page = page;
  ApiNode* prev = found != targets.end() ? found->second : nullptr;
  WatchEnvironment(nullptr, current_page);
  targets[page] = target;

  // The setters follow the page's inputs.
  PointSettersAt(target);
  target->evaluate();
  target->select();
  WatchEnvironment(target, current_page);

  // A rebuilt page's old render target goes.
  if (prev && prev != target) NodeUtils::SafeDestroy(prev);
}

}  // namespace Vorlux
