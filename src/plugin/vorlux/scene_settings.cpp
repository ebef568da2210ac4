// The scene settings document: one JSON object whose members are the
// setters' own documents, applied in a fixed order.
#include <glog/logging.h>

#include <exception>
#include <functional>

#include <json/json.h>

#include "utils/message.h"
#include "vorlux/setters/camera.h"
#include "vorlux/setters/environment.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/setters/postproc.h"
#include "vorlux/setters/quality.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

bool ParseSettings(char const* text, Json::Value& root) {
  if (!text || !Message::ParseJson(text, root)) return false;
  // Members are looked up by name: anything but an object (or null, which
  // has none) is not a settings document.
  return root.isObject() || root.isNull();
}

// One setter's document. A setter that still trips over a value of the
// wrong kind costs only its own document: the others are applied.
void Apply(char const* key, std::function<void(Json::Value const&)> const& setter, Json::Value const& document) {
  try {
    setter(document);
  } catch (std::exception const& e) {
    LOG(ERROR) << "Skipped scene setting \"" << key << "\": " << e.what();
  }
}

}  // namespace

void VorluxManager::SetSceneSettings(char const* text) {
  Json::Value root;
  if (!ParseSettings(text, root)) {
    LOG(ERROR) << "Failed to read scene setting from .skp file";
    return;
  }
  // Each setter reads its member of the one parsed document; a missing
  // member reaches it as null.
  Json::Value const& settings = root;

  // Only the environment starts from its defaults; the other setters build
  // on what their nodes hold.
  EnvironmentSetter::SetDefaults();
  Apply(
      "environment", [](Json::Value const& d) { EnvironmentSetter::SetDocument(d); }, settings["environment"]);
  Apply("camera", &CameraSetter::SetDocument, settings["camera"]);
  Apply("imager", &ImagerSetter::SetDocument, settings["imager"]);
  Apply("postproc", &PostprocSetter::SetDocument, settings["postproc"]);
  Apply("kernel", &KernelSetter::SetDocument, settings["kernel"]);
  Apply("quality", &QualitySetter::SetDocument, settings["quality"]);

  UpdateAndRestart();
}

}  // namespace Vorlux
