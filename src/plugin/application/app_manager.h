#pragma once
// The plug-in's life: engine start, managers, the server loop thread and the
// ordered shutdown.

namespace Vorlux {

class AppManager {
 public:
  // Starts the engine's shared mode and initialises every manager; true on
  // success. A second call in the same process returns false at once.
  static bool GlobalInit();

  // Body of the server loop thread: runs until StopServerLoop.
  static void StartServerLoop();

  // The whole shutdown, in order. Safe to call when start-up failed halfway
  // and when shutdown already ran.
  static void StopServerLoop();

  static bool LoopActive();

  // VorluxExt.shutdown: StopServerLoop, then the crash handler's removal.
  static void Shutdown();
  // The front end's scene reset: a fresh render target, the model mirror's
  // geometry and the material registry flushed, every other render target
  // and every root node that no proxy holds destroyed, the proxies dropped
  // and the editor's sandbox emptied. (scene_reset.cpp)
  static void ResetScene();

  // Hooks for a host crash handler; they do nothing.
  static void InstallExceptionHandler();
  static void UninstallExceptionHandler();
};

}  // namespace Vorlux
