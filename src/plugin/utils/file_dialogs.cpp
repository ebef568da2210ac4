#include "utils/file_dialogs.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "utils/files.h"
#include "utils/strings.h"

namespace Vorlux {
namespace Strings {

namespace {

std::atomic<OpenPanelProvider> open_panel_provider{nullptr};

struct HeadlessState {
  std::mutex mtx;
  std::deque<std::string> answers;
  std::vector<OpenPanelRequest> requests;
};

HeadlessState& Headless() {
  static HeadlessState state;
  return state;
}

}  // namespace

OpenPanelRequest MakeOpenPanelRequest(const std::string& message, const std::string& types,
                                      bool use_last_folder) {
  OpenPanelRequest request;
  request.message = message;
  request.types = Split(types, ",;");
  if (use_last_folder) {
    request.start_folder = LastSuccessfulFolder();
    if (request.start_folder.empty()) request.start_folder = GetPreviewTexturesPath();
  }
  return request;
}

std::string OpenFileBrowser(const std::string& message, const std::string& types,
                            bool use_last_folder) {
  OpenPanelRequest request = MakeOpenPanelRequest(message, types, use_last_folder);
  OpenPanelProvider provider = open_panel_provider.load();
  return provider != nullptr ? provider(request) : PlatformOpenPanel(request);
}

OpenPanelProvider SetOpenPanelProvider(OpenPanelProvider provider) {
  return open_panel_provider.exchange(provider);
}

#if !defined(__APPLE__)
std::string PlatformOpenPanel(const OpenPanelRequest& request) { return HeadlessOpenPanel::Run(request); }
#endif

namespace HeadlessOpenPanel {

std::string Run(const OpenPanelRequest& request) {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.requests.push_back(request);
  if (!state.answers.empty()) {
    std::string answer = state.answers.front();
    state.answers.pop_front();
    return answer;
  }
  const char* scripted = std::getenv("VORLUX_TEST_OPEN_PANEL_ANSWER");
  return scripted != nullptr ? std::string(scripted) : std::string();
}

void ScriptAnswer(const std::string& path) {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.answers.push_back(path);
}

void ScriptCancel() { ScriptAnswer(std::string()); }

std::vector<OpenPanelRequest> Requests() {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  return state.requests;
}

void Reset() {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.answers.clear();
  state.requests.clear();
}

}  // namespace HeadlessOpenPanel

}  // namespace Strings
}  // namespace Vorlux
