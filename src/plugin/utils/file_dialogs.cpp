/*
 * Turns a file prompt into a request and hands it to the installed provider or, without one, to
 * the platform's panel. Off macOS that panel is the headless one, which logs the request and
 * replies from a queue of scripted answers. The queue, the log and its byte total share one mutex,
 * while the provider is a separate atomic pointer.
 */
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

// The panel keeps the latest requests for tests to read, never more than
// this many nor (past the latest one) this many bytes: a plug-in that runs
// for days, or a prompt text of megabytes, must not pile up.
constexpr size_t kKeptRequests = 16;
constexpr size_t kKeptRequestBytes = size_t(1) << 20;

// Counts string sizes, not capacities, so the stored copy measures the same when evicted as the
// original did when added.
size_t SizeOf(OpenPanelRequest const& request) {
  size_t bytes = sizeof request + request.message.size() + request.start_folder.size();
  for (std::string const& type : request.types) bytes += sizeof type + type.size();
  return bytes;
}

struct HeadlessState {
  std::mutex mtx;
  std::deque<std::string> answers;
  std::deque<OpenPanelRequest> requests;
  size_t request_bytes = 0;

  void Record(OpenPanelRequest const& request) {
    requests.push_back(request);
    request_bytes += SizeOf(request);
    // Two requests of 600 KiB exceed the 1 MiB limit, so the older goes; a single one of 3 MiB
    // stays, because the newest is never evicted.
    while (requests.size() > kKeptRequests || (requests.size() > 1 && request_bytes > kKeptRequestBytes)) {
      request_bytes -= SizeOf(requests.front());
      requests.pop_front();
    }
  }
};

HeadlessState& Headless() {
  static HeadlessState state;
  return state;
}

}  // namespace

OpenPanelRequest MakeOpenPanelRequest(std::string const& message, std::string const& types, bool use_last_folder) {
  OpenPanelRequest request;
  request.message = message;
  request.types = Split(types, ",;");
  if (use_last_folder) {
    request.start_folder = LastSuccessfulFolder();
    if (request.start_folder.empty()) request.start_folder = GetPreviewTexturesPath();
  }
  return request;
}

std::string OpenFileBrowser(std::string const& message, std::string const& types, bool use_last_folder) {
  OpenPanelRequest request = MakeOpenPanelRequest(message, types, use_last_folder);
  // Loaded once, so the null test and the call see the same pointer even if another thread swaps
  // it in between.
  OpenPanelProvider provider = open_panel_provider.load();
  return provider != nullptr ? provider(request) : PlatformOpenPanel(request);
}

OpenPanelProvider SetOpenPanelProvider(OpenPanelProvider provider) { return open_panel_provider.exchange(provider); }

#if !defined(__APPLE__)
std::string PlatformOpenPanel(OpenPanelRequest const& request) { return HeadlessOpenPanel::Run(request); }
#endif

namespace HeadlessOpenPanel {

std::string Run(OpenPanelRequest const& request) {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.Record(request);
  if (!state.answers.empty()) {
    std::string answer = state.answers.front();
    state.answers.pop_front();
    return answer;
  }
  // Reached only with the queue empty; unlike a queued answer, the variable is not used up and
  // answers every further run.
  char const* scripted = std::getenv("VORLUX_TEST_OPEN_PANEL_ANSWER");
  return scripted != nullptr ? std::string(scripted) : std::string();
}

void ScriptAnswer(std::string const& path) {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.answers.push_back(path);
}

// The empty text takes its own place in the queue, so that run returns "" without consulting the
// environment variable.
void ScriptCancel() { ScriptAnswer(std::string()); }

std::vector<OpenPanelRequest> Requests() {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  return std::vector<OpenPanelRequest>(state.requests.begin(), state.requests.end());
}

void Reset() {
  HeadlessState& state = Headless();
  std::lock_guard<std::mutex> lock(state.mtx);
  state.answers.clear();
  state.requests.clear();
  // Must be zeroed along with the queue, or later requests would be evicted too early.
  state.request_bytes = 0;
}

}  // namespace HeadlessOpenPanel

}  // namespace Strings
}  // namespace Vorlux
