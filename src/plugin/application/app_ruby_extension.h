#pragma once
// The application's own Ruby methods on VorluxExt: debug, log, shutdown.

namespace Vorlux {

class AppManagerExt {
 public:
  static void Init();
};

}  // namespace Vorlux
