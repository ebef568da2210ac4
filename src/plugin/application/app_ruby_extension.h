#pragma once
// The application's part of the Ruby face (defined with the bundle's list
// of Ruby classes, application/ruby_faces.cpp).

namespace Vorlux {

class AppManagerExt {
 public:
  // Logs, installs the crash handler and registers VorluxExt's debug, log
  // and shutdown. Called by AppManager::GlobalInit before any manager.
  static void Init();
};

}  // namespace Vorlux
