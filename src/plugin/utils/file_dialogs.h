#pragma once
// The platform's modal open-file panel. On macOS it is AppKit's NSOpenPanel
// (file_dialogs_mac.mm); elsewhere the headless panel below answers, which
// tests script.
#include <string>
#include <vector>

namespace Vorlux {
namespace Strings {

// What the panel is asked to show.
struct OpenPanelRequest {
  std::string message;             // text shown in the panel (UTF-8)
  std::vector<std::string> types;  // allowed extensions; empty allows any file
  std::string start_folder;        // "" leaves the panel's own choice
};

// Shows the open panel above every window and returns the chosen file's full
// path, or "" when the user cancels. `types` lists extensions separated by
// ',' or ';'. With `use_last_folder` the panel starts in the folder the user
// last picked a missing file from, or in the previews folder before that.
// Main thread only: it blocks until the user answers.
std::string OpenFileBrowser(std::string const& message, std::string const& types, bool use_last_folder);

// The start folder and extension list OpenFileBrowser asks the panel for.
OpenPanelRequest MakeOpenPanelRequest(std::string const& message, std::string const& types, bool use_last_folder);

// Runs one request: the platform's panel, unless a provider was installed.
using OpenPanelProvider = std::string (*)(OpenPanelRequest const& request);
// Installs `provider` (nullptr restores the platform's); returns the previous.
OpenPanelProvider SetOpenPanelProvider(OpenPanelProvider provider);
// The platform's panel: AppKit on macOS, HeadlessOpenPanel::Run elsewhere.
std::string PlatformOpenPanel(OpenPanelRequest const& request);

// A panel without a window. It records the latest requests and answers, in order,
// the answers scripted with ScriptAnswer ("" for a cancel); with none left it
// answers the environment variable VORLUX_TEST_OPEN_PANEL_ANSWER when that
// is set (so a Ruby test can script it through ENV), else "".
namespace HeadlessOpenPanel {
std::string Run(OpenPanelRequest const& request);
void ScriptAnswer(std::string const& path);
void ScriptCancel();
// The latest requests run, oldest first: at most 16, and past the latest
// one at most 1 MiB of them.
std::vector<OpenPanelRequest> Requests();
// Drops scripted answers and recorded requests.
void Reset();
}  // namespace HeadlessOpenPanel

}  // namespace Strings
}  // namespace Vorlux
