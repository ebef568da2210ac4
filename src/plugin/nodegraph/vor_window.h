#pragma once
// The engine's main window as the plug-in uses it: open and close with the
// saved layout, and the sandbox graph where materials are edited.
#include <string>

namespace Vorlux {

class VorluxWindow {
 public:
  static void ShowWindow(int mode);
  static bool CheckWindow();
  static void CloseWindow();
  static void ResetScene();
  static std::string GetLayout();
  static void SetLayout(const std::string& xml);
};

}  // namespace Vorlux
