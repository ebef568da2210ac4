#pragma once
// Watches the current render target's daylight for edits made in the
// engine's own window and reports them back to the Ruby front end.
#include <map>
#include <string>

#include <vorlux/change_manager.h>
#include <vorlux/item.h>

namespace Vorlux {

// Ends any watch, then watches the daylight environment of `renderTarget`
// (belonging to `page`) if it has one; null only ends the watch.
void WatchEnvironment(ApiNode* renderTarget, std::string const& page);

// While one of these lives, the watch observes nothing: the plug-in's own
// writes to the daylight (applying a settings document) are not the user's
// edits and are not reported; reporting them made the front end send the
// settings back, and so on. At the end of the last one the watched daylight,
// if it is still the render target's, is observed again. Nests.
class EnvironmentWatchPause {
 public:
  EnvironmentWatchPause();
  ~EnvironmentWatchPause();
  EnvironmentWatchPause(EnvironmentWatchPause const&) = delete;
  EnvironmentWatchPause& operator=(EnvironmentWatchPause const&) = delete;
};

// Change callback of the watch: sends the daylight's values to
// "VorluxPlugin::Settings.update_environment". `user` is the watch record.
void OnEnvironmentChange(ApiChangeManager::ChangeEvent const& event, void* user);

// table[key + " " + letters[i]] = component i, for i = 0, 1, 2.
void AddToTable(std::map<std::string, std::string>& table, std::string const& key, std::string const& letters,
                Vec3<float> value);

}  // namespace Vorlux
