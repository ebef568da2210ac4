// The sandbox material workflow of the editor window: the scene's materials
// are copied into the window's sandbox graph, laid out side by side with a
// link node below each, and the root graph's users are re-linked to the link
// nodes; the originals are then collected. Also the scene-text form of one
// material and the walks over its texture nodes.
#include "nodegraph/vor_sandbox.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "nodegraph/node_queries.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/engine_ids.h"
#include "utils/files.h"
#include "utils/scope_guard.h"

namespace Vorlux {

namespace {

// Layout of the sandbox, in graph units (larger y is lower).
constexpr float kLinkOffset = 100.0f;
constexpr float kGap = 300.0f;
constexpr float kHalf = 0.5f;
constexpr int kDepthLimit = 20;

using GraphHolder = std::shared_ptr<ApiNodeGraph>;
using RootGraphHolder = std::shared_ptr<ApiRootNodeGraph>;

// A temporary graph in the root graph, destroyed with its last holder.
GraphHolder TemporaryGraph() {
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  ApiNodeGraph* graph = root ? ApiNodeGraph::create(Ids::Graph::kStandard, root) : nullptr;
  return GraphHolder(graph, [](ApiNodeGraph* g) { NodeUtils::DestroyItem(g); });
}

// A separate scene for one material's text, destroyed with its last holder.
RootGraphHolder TemporaryScene() {
  return RootGraphHolder(ApiRootNodeGraph::create(Ids::kSceneVersion),
                         [](ApiRootNodeGraph* g) { NodeUtils::DestroyItem(g); });
}

ApiNode* CopyTree(ApiNodeGraph* graph, ApiNode const* node) {
  if (!graph || !node) return nullptr;
  ApiItem* copy = graph->copyItemTree(node);
  return copy ? copy->toNode() : nullptr;
}

// The items the sandbox owns. Records are checked against this index by
// address only: a node the user deleted in the editor may no longer be
// valid to call, but comparing its address is.
class SandboxItems {
 public:
  SandboxItems() {
    if (!VorluxWindow::sandbox) return;
    ApiItemArray items;
    VorluxWindow::sandbox->getOwnedItems(items);
    items_.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i]) items_.insert(items[i]);
    }
  }
  bool empty() const { return items_.empty(); }
  bool Holds(ApiNode const* node) const { return node && items_.count(node) != 0; }
  void Add(ApiItem const* item) { items_.insert(item); }

 private:
  std::unordered_set<ApiItem const*> items_;
};

// The box around item positions, as GetExtent(ApiNodeGraph*) gives it, grown
// one position at a time.
class Extent {
 public:
  explicit Extent(ApiNodeGraph* graph) {
    const std::pair<Vec2<float>, Vec2<float>> box = GetExtent(graph);
    low_ = box.first;
    high_ = Vec2<float>{box.first.x + box.second.x, box.first.y + box.second.y};
    any_ = graph && graph->ownedItemCount() != 0;
  }
  void Add(Vec2<float> at) {
    if (!any_) {
      low_ = high_ = at;
      any_ = true;
      return;
    }
    low_ = Vec2<float>{std::min(low_.x, at.x), std::min(low_.y, at.y)};
    high_ = Vec2<float>{std::max(high_.x, at.x), std::max(high_.y, at.y)};
  }
  Vec2<float> Corner() const { return any_ ? low_ : Vec2<float>{0.0f, 0.0f}; }
  Vec2<float> Size() const { return any_ ? Vec2<float>{high_.x - low_.x, high_.y - low_.y} : Vec2<float>{0.0f, 0.0f}; }

 private:
  Vec2<float> low_{0.0f, 0.0f};
  Vec2<float> high_{0.0f, 0.0f};
  bool any_ = false;
};

// While the whole scene is extracted nothing but the moves changes the
// sandbox, so what the moves need to know about it is kept up to date as
// they go instead of being measured again for every material (which made
// opening a scene of a thousand materials take seconds).
struct Batch {
  SandboxItems owned;
  Extent extent{VorluxWindow::sandbox.get()};
  // Name of a record's copy -> its index; every record of the batch is
  // complete, so the first with a name is the one a search would find.
  std::unordered_map<std::string, size_t> by_name;
};
Batch* batch = nullptr;

// "Link to " and the smallest name of the geometry at pin 59 of the
// material's users in the root graph, " etc" when there are several; empty
// when no user names one.
std::string LinkName(ApiNode* material) {
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  std::set<std::string> names;
  for (ApiNode* user : NodeUtils::AllOutputNodes(material)) {
    if (!user || user->graphOwner() != root || !user->hasPin(Ids::Pin::kGeometry)) continue;
    ApiNode* geometry = user->connectedNode(Ids::Pin::kGeometry);
    if (!geometry) continue;
    std::string name = geometry->name();
    if (!name.empty()) names.insert(name);
  }
  if (names.empty()) return std::string();
  std::string out = "Link to " + *names.begin();
  if (names.size() > 1) out += " etc";
  return out;
}

// The engine lets go of a node the managers may still hold.
void Discard(ApiNode* node) {
  if (!node) return;
  VorluxWindow::MaterialNodeGone(node);
}

}  // namespace

void ForAllInputNodes(ApiNode* node, std::function<bool(ApiNode*, int)> const& visit, int depth) {
  if (!node || depth > kDepthLimit) return;
  if (depth > 0) {
    if (!visit || !visit(node, depth)) return;
    if (depth > kDepthLimit - 1) return;
  }
  // Pin order, each input once: the same nodes as the set of inputs, in
  // an order that does not depend on addresses.
  std::set<ApiNode*> seen;
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
    ApiNode* input = node->connectedNodeIx(pin);
    if (!input || !seen.insert(input).second) continue;
    ForAllInputNodes(input, visit, depth + 1);
  }
}

void ForAllWithAttribute(ApiNode* node, AttributeId id, std::function<void(ApiNode*)> const& action) {
  if (!node || !action) return;
  if (node->hasAttr(id)) action(node);
  ForAllInputNodes(
      node,
      [&](ApiNode* input, int) {
        if (input->hasAttr(id)) action(input);
        return true;
      },
      0);
}

std::vector<ApiNode*> FindMaterialNodes(ApiNodeGraph const* graph) {
  std::vector<ApiNode*> out;
  if (!graph) return out;
  ApiNodeArray nodes;
  graph->findAllNodes(nodes, false);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] && NodeUtils::IsMaterialType(nodes[i]->type())) out.push_back(nodes[i]);
  }
  return out;
}

bool VorluxWindow::ExtractMaterials() {
  materials.clear();
  std::vector<ApiNode*> found = FindMaterialNodes(ApiProjectManager::rootNodeGraph());
  if (found.empty()) return false;
  // One re-centring by the caller instead of one per material.
  ScopedValue quiet(suspend_recenter, true);
  {
    Batch moves;
    ScopedValue current(batch, &moves);
    for (ApiNode* material : found) MoveToSandbox(material, 0, false);
  }
  GarbageCollectMaterials();
  return true;
}

ApiNode* VorluxWindow::MoveToSandbox(ApiNode* material, int id, bool force) {
  if (!material || !sandbox || !NodeUtils::IsMaterialType(material->type())) return nullptr;
  if (material->graphOwner() == sandbox.get()) return nullptr;

  // The users, each with the first pin it uses the material through.
  ApiNodeArray users;
  ApiArray<std::string> pin_names;
  material->destinationNodes(users, pin_names);
  std::map<ApiNode*, std::string> destinations;
  for (size_t i = 0; i < users.size() && i < pin_names.size(); ++i) {
    if (users[i]) destinations.emplace(users[i], pin_names[i]);
  }

  // A material that only materials and link nodes use travels inside
  // their trees. Users are counted once each: a material that uses it
  // through two pins is still only a material.
  size_t material_users = 0;
  for (auto const& entry : destinations) {
    const NodeType type = entry.first->type();
    if (NodeUtils::IsMaterialType(type) || type == Ids::Node::kLink) ++material_users;
  }
  if (material_users == destinations.size() && !force) return nullptr;

  // The record of a copy with the same name; only complete records are
  // considered, so a node the user deleted is never called.
  const std::string name = material->name();
  size_t index = materials.size();
  if (batch) {
    auto found = batch->by_name.find(name);
    if (found != batch->by_name.end()) index = found->second;
  } else {
    const SandboxItems owned;
    for (size_t i = 0; i < materials.size(); ++i) {
      MaterialInfo const& info = materials[i];
      if (!owned.Holds(info.material) || !owned.Holds(info.link)) continue;
      if (name == info.material->name()) {
        index = i;
        break;
      }
    }
  }
  bool const is_new = index == materials.size();

  const Extent measured = batch ? batch->extent : Extent(sandbox.get());
  Vec2<float> const e = measured.Corner();
  Vec2<float> const s = measured.Size();

  // A new copy, spread out in a graph of its own first so that its size
  // is known before it joins the sandbox.
  MaterialInfo fresh;
  Vec2<float> p{0.0f, 0.0f};
  Vec2<float> q{0.0f, 0.0f};
  if (is_new) {
    GraphHolder temporary = TemporaryGraph();
    ApiNode* spread = CopyTree(temporary.get(), material);
    if (!spread) return nullptr;
    temporary->unfold(false);
    const std::pair<Vec2<float>, Vec2<float>> tree = GetExtent(temporary.get());
    p = tree.first;
    q = tree.second;
    fresh.material = CopyTree(sandbox.get(), spread);
    if (!fresh.material) return nullptr;
  }
  MaterialInfo& record = is_new ? fresh : materials[index];

  record.id = id;

  // The link node below the tree.
  if (!record.link) {
    ApiNode* link = ApiNode::create(Ids::Node::kLink, sandbox.get(), true);
    if (!link) {
      // Nothing may change for a refused move.
      if (is_new) NodeUtils::SafeRecursiveDestroy(fresh.material);
      return nullptr;
    }
    link->setUIOperationFlags(Ids::kOwnNodeUiFlags);
    if (is_new) {
      link->setPosition(Vec2<float>{p.x + kHalf * q.x, p.y + q.y + kLinkOffset});
    } else {
      Vec2<float> const at = record.material->position();
      link->setPosition(Vec2<float>{at.x, at.y + kLinkOffset});
    }
    q.y += kLinkOffset;
    record.link = link;
  }
  ApiNode* link = record.link;

  link->connectTo(Ids::Pin::kInput, record.material, true, false);

  // A name the user gave the link stays.
  if (!NodeUtils::HasBeenNamed(link)) {
    const std::string link_name = LinkName(material);
    if (!link_name.empty()) link->setName(link_name.c_str());
  }

  // Every use, not only the first pin of each user: a material map with
  // two slots on the material would otherwise lose the second one when the
  // original is collected.
  for (size_t i = 0; i < users.size() && i < pin_names.size(); ++i) {
    if (users[i]) users[i]->connectTo(pin_names[i].c_str(), link, true, false);
  }

  MaterialNodeReplaced(material, link);

  // A user recorded before keeps its former pin name.
  record.destinations.insert(destinations.begin(), destinations.end());

  if (is_new) {
    materials.push_back(std::move(fresh));
    // To the right of what the sandbox held, lower edges aligned.
    Vec2<float> const d{e.x + s.x + kGap - p.x, e.y + s.y - (p.y + q.y)};
    AdjustNodePosition(link, d);
    if (batch) {
      // The new tree is everything the link reaches in the sandbox, however
      // deep (the copy made every node of it).
      batch->by_name.emplace(name, materials.size() - 1);
      std::unordered_set<ApiNode*> seen{link};
      std::vector<ApiNode*> pending{link};
      while (!pending.empty()) {
        ApiNode* node = pending.back();
        pending.pop_back();
        batch->owned.Add(node);
        batch->extent.Add(node->position());
        for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
          ApiNode* input = node->connectedNodeIx(pin);
          if (input && input->graphOwner() == sandbox.get() && seen.insert(input).second) pending.push_back(input);
        }
      }
    }
    CheckEditor();
    if (main_window && sandbox_editor && !suspend_recenter) {
      if (materials.size() >= 2) {
        Vec2<float> const w = GetExtent(static_cast<ApiGuiComponent*>(sandbox_editor)).second;
        Vec2<float> const m{p.x + q.x + d.x, p.y + q.y + d.y};
        Vec2<float> const l{p.x + d.x, p.y + kHalf * q.y + d.y};
        sandbox->recenter(
            Vec2<float>{kHalf * (e.x + m.x) - l.x + kHalf * w.x, kHalf * (e.y + m.y) - l.y + kHalf * w.y});
      } else {
        Recenter();
      }
    }
  }
  return link;
}

void VorluxWindow::AdjustNodePosition(ApiNode* node, Vec2<float> offset) {
  if (!node) return;
  auto shift = [&offset](ApiNode* n) {
    const Vec2<float> at = n->position();
    n->setPosition(Vec2<float>{at.x + offset.x, at.y + offset.y});
  };
  shift(node);
  ApiNodeGraph* graph = node->graphOwner();
  if (!graph) return;
  std::set<ApiNode*> moved{node};
  ForAllInputNodes(
      node,
      [&](ApiNode* input, int) {
        if (input->graphOwner() != graph || moved.count(input)) return false;
        shift(input);
        moved.insert(input);
        return true;
      },
      0);
}

void VorluxWindow::UpdateSandbox(ApiNode* material, int id) {
  if (!IsRendering()) return;
  // A window that went away without telling is forgotten.
  if (!main_window || !main_window->visible() || !sandbox) {
    main_window = nullptr;
    return;
  }
  if (AlreadyHaveId(id)) return;
  MoveToSandbox(material, id, true);
  GarbageCollectMaterials();
}

bool VorluxWindow::AlreadyHaveId(int id) {
  if (id < 1) return false;
  for (MaterialInfo const& info : materials) {
    // A record broken in the editor (its deleted half forgotten) no longer
    // holds the material: a rebuilt one goes to the sandbox again.
    if (info.id == id && info.material && info.link) return true;
  }
  return false;
}

void VorluxWindow::GarbageCollectMaterials() {
  if (!sandbox) return;
  const SandboxItems owned;
  if (owned.empty()) return;

  // Records the user broke in the editor: the half that is left goes too,
  // and the managers let go of both halves (they hold the link node).
  std::vector<MaterialInfo> kept;
  kept.reserve(materials.size());
  for (MaterialInfo& info : materials) {
    bool const has_material = owned.Holds(info.material);
    bool const has_link = owned.Holds(info.link);
    if (has_material && has_link) {
      kept.push_back(std::move(info));
      continue;
    }
    Discard(info.link);
    Discard(info.material);
    if (has_material) NodeUtils::SafeDestroy(info.material);
    if (has_link) NodeUtils::SafeDestroy(info.link);
  }
  materials = std::move(kept);

  // The materials left directly in the root graph: the originals of the
  // copies (nothing uses them any more), the unused ones, and those only
  // such materials use. One that something else still uses was not moved
  // (an update while the render was paused or the window hidden, or of an
  // id already in the sandbox): its faces render with it, so it stays, with
  // the materials it uses, until a move takes it.
  const std::vector<ApiNode*> found = FindMaterialNodes(ApiProjectManager::rootNodeGraph());
  const std::unordered_set<ApiNode*> candidates(found.begin(), found.end());
  std::unordered_set<ApiNode*> in_use;
  std::vector<ApiNode*> pending;
  for (ApiNode* material : found) {
    ApiNodeArray users;
    material->destinationNodes(users);
    for (size_t i = 0; i < users.size(); ++i) {
      if (users[i] && !candidates.count(users[i])) {
        if (in_use.insert(material).second) pending.push_back(material);
        break;
      }
    }
  }
  while (!pending.empty()) {
    ApiNode* material = pending.back();
    pending.pop_back();
    for (ApiNode* input : NodeUtils::AllInputNodes(material)) {
      if (input && candidates.count(input) && in_use.insert(input).second) pending.push_back(input);
    }
  }
  for (ApiNode* material : found) {
    if (in_use.count(material)) continue;
    Discard(material);
    NodeUtils::SafeDestroy(material);
  }
}

std::string VorluxWindow::SerializeMaterial(ApiNode* node) {
  // A link node stands for its material.
  if (!node) return std::string();
  if (node->type() == Ids::Node::kLink) node = node->connectedNode(Ids::Pin::kInput);
  if (!node) return std::string();
  RootGraphHolder scene = TemporaryScene();
  if (!scene) return std::string();
  // A text without the material would read back as no material at all.
  if (!scene->copyItemTree(node)) return std::string();
  char const* text = scene->exportToString(nullptr, true);
  return text ? std::string(text) : std::string();
}

ApiNode* VorluxWindow::DeserializeMaterial(std::string const& text, ApiNodeGraph* graph) {
  if (text.empty() || !graph) return nullptr;
  // Texture paths of another machine's working folder point at ours.
  const std::string data = Strings::UpdateVxsXml(text);
  RootGraphHolder scene = TemporaryScene();
  if (!scene) return nullptr;
  uint32_t version = 0;
  if (!scene->import(data.data(), data.size(), nullptr, version, nullptr, nullptr)) return nullptr;
  // One material, or the first that no other one uses.
  std::vector<ApiNode*> found = FindMaterialNodes(scene.get());
  ApiNode* taken = nullptr;
  if (found.size() == 1) {
    taken = found.front();
  } else {
    for (ApiNode* material : found) {
      if (NodeUtils::IsOrphanNode(material)) {
        taken = material;
        break;
      }
    }
  }
  return taken ? CopyTree(graph, taken) : nullptr;
}

void VorluxWindow::TextureUsed(std::string const& path) {
  if (GetHooks().texture_used) GetHooks().texture_used(path);
}

std::string VorluxWindow::TextureFile(std::string const& path, std::string const& name) {
  return GetHooks().texture_file ? GetHooks().texture_file(path, name) : path;
}

std::vector<std::string> VorluxWindow::TexturePaths(ApiNode* node) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  ForAllWithAttribute(node, Ids::Attr::kFileName, [&](ApiNode* image) {
    std::string path = image->getString(Ids::Attr::kFileName);
    if (seen.insert(path).second) paths.push_back(std::move(path));
  });
  return paths;
}

void VorluxWindow::RecordTextures(ApiNode* node) {
  for (std::string const& path : TexturePaths(node)) TextureUsed(path);
}

void VorluxWindow::ReplaceTextures(ApiNode* node) {
  ForAllWithAttribute(node, Ids::Attr::kFileName, [](ApiNode* image) {
    const std::string path = image->getString(Ids::Attr::kFileName);
    const std::string use = TextureFile(path, image->name());
    if (use == path) return;
    image->set(Ids::Attr::kFileName, use, false);
    image->set(Ids::Attr::kReload, false, true);
  });
}

void VorluxWindow::RecordAllTextures(ApiNodeGraph* graph) {
  if (!graph) return;
  ApiItemArray items;
  graph->getOwnedItems(items);
  for (size_t i = 0; i < items.size(); ++i) {
    ApiNode* node = items[i] ? items[i]->toNode() : nullptr;
    if (node && node->hasAttr(Ids::Attr::kFileName)) TextureUsed(node->getString(Ids::Attr::kFileName));
  }
}

}  // namespace Vorlux
