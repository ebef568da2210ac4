#include "vorlux/environment_watcher.h"

#include <glog/logging.h>

#include <exception>

#include "utils/debug_log.h"
#include "utils/engine_ids.h"
#include "utils/front_end.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// The visible environment wins over the lighting one.

constexpr PinId kWatchedPins[] = {Ids::Pin::kSunDirection, Ids::Pin::kNorthOffset, Ids::Pin::kSkyColor,
                                  Ids::Pin::kSunsetColor, Ids::Pin::kGroundColor};

// Sun-direction node: place, date and time.

constexpr uint32_t kValueChanges = ApiChangeManager::ChangeEvent::ITEM_VALUE_CHANGED;  // 32
constexpr char kUpdateEnvironment[] = "VorluxPlugin::Settings.update_environment";

struct EnvData {
  ApiNode* renderTarget = nullptr;
  ApiNode* environment = nullptr;
  std::string page;
};

ApiNode* EnvironmentOf(ApiNode* renderTarget) {
  ApiNode* env = renderTarget->inputNode(Ids::Pin::kVisibleEnvironment);
  return env ? env : renderTarget->inputNode(Ids::Pin::kEnvironment);
}

// The watched daylight may have gone since its events were queued: a later
// settings document replaces (and so destroys) it, and the events of its
// old inputs are still delivered once. Only a daylight that is still the
// environment of one of our render targets is read.
bool StillWatched(EnvData const& data) {
  if (!data.environment || !VorluxManager::IsRenderTarget(data.renderTarget)) return false;
  return EnvironmentOf(data.renderTarget) == data.environment;
}

std::map<std::string, std::string> DaylightTable(ApiNode* env) {
  std::map<std::string, std::string> table;
  AddToTable(table, "ground_color", "rgb", env->getPinFloat3(Ids::Pin::kGroundColor));
  AddToTable(table, "sky_color", "rgb", env->getPinFloat3(Ids::Pin::kSkyColor));
  AddToTable(table, "sunset_color", "rgb", env->getPinFloat3(Ids::Pin::kSunsetColor));
  AddToTable(table, "sun_dir", "xyz", env->getPinFloat3(Ids::Pin::kSunDirection));
  table["northoffset"] = std::to_string(env->getPinFloat(Ids::Pin::kNorthOffset));
  // Without a sun-direction node there is no place, date or time to report.
  ApiNode* sun = env->inputNode(Ids::Pin::kSunDirection);
  if (!sun) return table;
  table["latitude"] = std::to_string(sun->getPinFloat(Ids::Pin::kLatitude));
  table["longitude"] = std::to_string(sun->getPinFloat(Ids::Pin::kLongitude));
  table["month"] = std::to_string(sun->getPinInt(Ids::Pin::kMonth));
  table["day"] = std::to_string(sun->getPinInt(Ids::Pin::kDay));
  table["hour"] = std::to_string(sun->getPinFloat(Ids::Pin::kHour));
  table["gmt_offset"] = std::to_string(sun->getPinInt(Ids::Pin::kGmtOffset));
  return table;
}

// The one watch record and the one observer every observation goes through.
EnvData& Current() {
  static EnvData current;
  return current;
}

ApiChangeManager::Observer const& TheObserver() {
  static ApiChangeManager::Observer const observer{&OnEnvironmentChange, &Current()};
  return observer;
}

// Whether a watch is on (WatchEnvironment found a daylight), and how many
// pauses are open: while one is, nothing is observed, so the plug-in's own
// writes queue no event at all.
bool watching = false;
int pause_depth = 0;

void ObserveInputs(EnvData const& data) {
  for (PinId pin : kWatchedPins) {
    if (ApiNode* input = data.environment->inputNode(pin))
      ApiChangeManager::observeApiItem(input, TheObserver(), kValueChanges);
  }
}

}  // namespace

void WatchEnvironment(ApiNode* renderTarget, std::string const& page) {
  EnvData& current = Current();
  ApiChangeManager::stopObserving(TheObserver());
  watching = false;
  if (!renderTarget || renderTarget->type() != Ids::Node::kRenderTarget) return;
  ApiNode* env = EnvironmentOf(renderTarget);
  // Texture and colour environments carry nothing the front end edits.
  if (!env || env->type() != Ids::Node::kDaylightEnvironment) return;

  current.renderTarget = renderTarget;
  current.environment = env;
  current.page = page;
  watching = true;
  if (pause_depth == 0) ObserveInputs(current);
}

EnvironmentWatchPause::EnvironmentWatchPause() {
  if (pause_depth++ == 0) ApiChangeManager::stopObserving(TheObserver());
}

EnvironmentWatchPause::~EnvironmentWatchPause() {
  if (--pause_depth != 0 || !watching) return;
  // The same daylight is watched again (its inputs as they are now); one
  // that the document replaced stays unwatched until the next render
  // target, window showing or page switch.
  if (StillWatched(Current())) ObserveInputs(Current());
}

// Runs inside the engine's event delivery: nothing may be thrown or
// long-jumped through its frames, so every failure ends here.
void OnEnvironmentChange(ApiChangeManager::ChangeEvent const&, void* user) {
  auto const* data = static_cast<EnvData const*>(user);
  if (!data || !StillWatched(*data)) return;
  std::map<std::string, std::string> table;
  try {
    table = DaylightTable(data->environment);
  } catch (std::exception const& e) {
    LOG(ERROR) << "Failed to read the daylight environment: " << e.what();
    return;
  } catch (...) {
    LOG(ERROR) << "Failed to read the daylight environment";
    return;
  }
  std::map<std::string, std::string> answer;
  if (!FrontEnd::Send(kUpdateEnvironment, table, answer)) {
    LOG(ERROR) << "Failed to send the daylight environment to the front end";
  }
}

void AddToTable(std::map<std::string, std::string>& table, std::string const& key, std::string const& letters,
                Vec3<float> value) {
  float const components[] = {value.x, value.y, value.z};
  for (size_t i = 0; i < 3 && i < letters.size(); ++i) table[key + " " + letters[i]] = std::to_string(components[i]);
}

}  // namespace Vorlux
