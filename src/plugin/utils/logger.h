#pragma once
// The main log (glog) and the plug-in's folder tree under Documents.

namespace Vorlux {

class Logger {
 public:
  // Sets the logging library up (once per process: glog aborts on a second
  // initialisation), creates the folder tree and points the INFO log files
  // at the logs folder.
  static void Init();

  // Shuts the logging library down; later calls do nothing (glog aborts on a
  // second shutdown).
  static void Shutdown();

  // Whether the logging library is up (initialised and not shut down).
  static bool Active();
};

}  // namespace Vorlux
