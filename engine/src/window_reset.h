#pragma once
// Back to a window as first created (hidden, no callback, no default graph,
// the initial layout), for the engine's full reset. The window object and
// its panes stay allocated, so held pointers stay readable.
namespace Vorlux {
namespace detail {
void ResetMainWindow();
}  // namespace detail
}  // namespace Vorlux
