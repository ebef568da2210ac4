// The front end's edits of the model as a whole: the top-level entity list
// and the consumption of a streamed definition.
#include <memory>
#include <string>

#include "sketchup/definition.h"
#include "sketchup/su_manager.h"

namespace Vorlux {

bool SketchupManager::EvaluateAndConsumeStream(std::string const& settings) {
  int built = 0;
  try {
    built = EvaluateStreamLocal(settings);
  } catch (...) {
    ClearGeometryStream();
    throw;
  }
  ClearGeometryStream();
  return built >= 1;
}

void SketchupManager::AddModelEntity(int id) {
  if (std::shared_ptr<Definition> root = GetRoot()) root->AddChild(id);
  MarkModelChanged();
}

void SketchupManager::FlushModelEntities() {
  if (std::shared_ptr<Definition> root = GetRoot()) root->SetChildIds({});
  MarkModelChanged();
}

}  // namespace Vorlux
