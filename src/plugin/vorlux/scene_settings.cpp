// The scene settings document: one JSON object whose members are the
// setters' own documents, applied in a fixed order.
#include <glog/logging.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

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

// Parses the document; on failure `problem` says where the reader stopped.
bool ParseSettings(char const* text, Json::Value& root, std::string& problem) {
  if (!text) {
    problem = "no text";
    return false;
  }
  if (!Message::ParseJson(text, root, problem)) return false;
  // Members are looked up by name: anything but an object (or null, which
  // has none) is not a settings document.
  if (root.isObject() || root.isNull()) return true;
  problem = "the document is not an object";
  return false;
}

// What one document did, for its INFO line: the setters whose member it
// carried, those that ran on a null document, and those that refused
// something (their own ERROR lines above it say what, with the value).
struct SettingsReport {
  std::vector<std::string> given, absent, refused;

  static std::string Join(std::vector<std::string> const& names) {
    if (names.empty()) return "none";
    std::string text;
    for (std::string const& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  }
};

// One setter's document. A setter that still trips over a value of the
// wrong kind costs only its own document: the others are applied.
void Apply(char const* key, std::function<void(Json::Value const&)> const& setter, Json::Value const& settings,
           SettingsReport& report) {
  Json::Value const& document = settings[key];
  (document.isNull() ? report.absent : report.given).push_back(key);
  int64_t const errors_before = google::LogMessage::num_messages(google::GLOG_ERROR);
  try {
    setter(document);
  } catch (std::exception const& e) {
    LOG(ERROR) << "Skipped scene setting \"" << key << "\": " << e.what();
  }
  if (google::LogMessage::num_messages(google::GLOG_ERROR) != errors_before) report.refused.push_back(key);
}

}  // namespace

void VorluxManager::SetSceneSettings(char const* text) {
  Json::Value root;
  std::string problem;
  if (!ParseSettings(text, root, problem)) {
    LOG(ERROR) << "Failed to read scene setting from .skp file: " << problem;
    return;
  }
  auto const start = std::chrono::steady_clock::now();
  // Each setter reads its member of the one parsed document; a missing
  // member reaches it as null.
  Json::Value const& settings = root;
  SettingsReport report;

  // Only the environment starts from its defaults; the other setters build
  // on what their nodes hold.
  EnvironmentSetter::SetDefaults();
  Apply(
      "environment", [](Json::Value const& d) { EnvironmentSetter::SetDocument(d); }, settings, report);
  Apply("camera", &CameraSetter::SetDocument, settings, report);
  Apply("imager", &ImagerSetter::SetDocument, settings, report);
  Apply("postproc", &PostprocSetter::SetDocument, settings, report);
  Apply("kernel", &KernelSetter::SetDocument, settings, report);
  Apply("quality", &QualitySetter::SetDocument, settings, report);

  UpdateAndRestart();
  auto const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  LOG(INFO) << "Scene settings applied: " << SettingsReport::Join(report.given)
            << "; without a document: " << SettingsReport::Join(report.absent)
            << "; refused: " << SettingsReport::Join(report.refused) << " (" << static_cast<int64_t>(ms + 0.5)
            << " ms)";
}

}  // namespace Vorlux
