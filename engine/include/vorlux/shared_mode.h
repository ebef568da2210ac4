// Starting and leaving the engine's shared mode (the engine running inside a
// host application's process).
#pragma once

namespace Vorlux {

// Called by the engine when the host should process its events.
using SharedModeCallback = void (*)(void* context);

// Starts the shared mode for the host integration `hostCode`. True on
// success; on failure *errorText (when given) points at an engine-owned
// message. A second start while running succeeds without effect.
bool apiMode_Shared_start(char const* hostCode, bool headless, char const** errorText, SharedModeCallback callback,
                          void* callbackContext);
// Leaves the shared mode: every item is destroyed, observers and render
// state are reset. *errorText (when given) receives null on success.
bool apiMode_Shared_exit(char const** errorText = nullptr);
bool apiMode_Shared_running();

}  // namespace Vorlux

// The host calls these unqualified as well.
using Vorlux::apiMode_Shared_exit;
using Vorlux::apiMode_Shared_running;
using Vorlux::apiMode_Shared_start;
