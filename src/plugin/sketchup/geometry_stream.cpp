// The stream's manager operations: target selection, evaluation into the
// active definition, and clearing. The weld itself is StreamBuilder.
#include "sketchup/geometry_stream.h"

#include <memory>

#include "sketchup/definition.h"
#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"
#include "utils/matrix.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

constexpr int kNoMaterial = -1;

StreamBuilder geometry;

}  // namespace

GeometryStream& SketchupManager::Geometry() { return geometry.Record(); }

StreamBuilder& SketchupManager::Stream() { return geometry; }

void SketchupManager::ClearGeometryStream() { geometry.Clear(); }

void SketchupManager::SetGeometryStream(int id, std::string const& name) {
  SetActiveEntityId(id);
  geometry.Record().name = name;
  if (id != kRootDefinitionId) return;
  // The root lives from Init to Cleanup; a scene flush only took it out of
  // the registry. (No root is made after Cleanup: the engine is gone.)
  std::shared_ptr<Definition> root = GetRoot();
  if (root && !IsEntityValid(kRootDefinitionId)) SetEntity(kRootDefinitionId, root);
}

int SketchupManager::EvaluateStreamLocal(std::string const& settings) {
  // Only a registered definition without a proxy takes a stream, and
  // only while the engine runs.
  if (!IsRunning()) return 0;
  std::shared_ptr<Definition> definition = GetDefinition(GetActiveEntityId());
  if (!definition || definition->ProxyOf()) return 0;
  // The previous mesh goes first, also when the new stream is empty.
  definition->ClearGeometry();
  if (geometry.CornerCount() == 0) return 0;
  if (!definition->Evaluate()) return 0;
  // An unparsable text gives a null document, which is ignored.
  if (!settings.empty()) definition->SetGeometrySettings(Message::StringToJson(settings));
  definition->EvaluateFromStream(geometry.Record());
  // The loose geometry is placed once, where it is.
  if (definition == GetRoot()) definition->AddInstance(Float4x4(), kNoMaterial);
  return 1;
}

}  // namespace Vorlux
