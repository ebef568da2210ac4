#pragma once
// Back to a window as first created (hidden, no callback, no default graph,
// the initial layout), for the engine's full reset. The window object and
// its panes stay allocated, so held pointers stay readable.
namespace Vorlux {
namespace detail {
void ResetMainWindow();
// A destroyed graph leaves the window: editors showing it and the default
// graph become empty, so the window never hands out a freed graph.
void ForgetWindowGraph(void const* graph);
}  // namespace detail
}  // namespace Vorlux
