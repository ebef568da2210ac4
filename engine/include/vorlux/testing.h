// Test-support surface of the engine: what tests may inspect, the actions a
// user would take in the engine's UI, and switches that make engine calls
// fail. Not part of the engine API proper; the plug-in never includes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vorlux/item.h>
#include <vorlux/render_picture.h>
#include <vorlux/values.h>

namespace Vorlux {
namespace testing {

// --- inspection
// Render-control calls in the order they were made, by their API names:
// "restartRendering", "continueRendering", "pauseRendering",
// "stopRendering", "setRenderTargetNode", "update" (the change manager's).
// The log keeps the latest 4096 calls.
std::vector<std::string> renderCallLog();
void clearRenderCallLog();

// True for an item that was destroyed and is still kept as a tombstone
// (the latest destroyed items, see keepDestroyedItems; older ones are freed
// and their pointers must not be used).
bool isDestroyed(ApiItem const* item);
// Number of live items (nodes and graphs) in every root graph, pin-owned
// nodes included; useful to see that nothing leaks or survives.
size_t liveItemCount();
// Destroyed items still kept as tombstones.
size_t tombstoneCount();
// How many destroyed items stay as tombstones (1024 after resetEngine).
// Zero frees every destroyed item at the first chance (the next update or
// item creation with no event in flight): with a sanitizer, any later use of
// a stale pointer then shows as a use after free.
void keepDestroyedItems(size_t count);
// Items by id: a number unique to each item for the life of the process,
// never reused, so it can stand for an item after its memory is freed.
// 0 for null.
uint64_t itemId(ApiItem const* item);
// The live or tombstoned item with this id; null once it is freed (or for
// an id never given).
ApiItem* itemById(uint64_t id);
// True for any id itemId ever gave.
bool wasItemId(uint64_t id);

// --- array write meter (engine/src/array_write_meter.cpp), for benchmarks
// While on, every array setter call (pointer and vector forms) is logged
// with its item's id, attribute, element count and evaluate flag, and
// counted with its bytes and the time spent inside it.
struct ArrayWrite {
  uint64_t item;  // itemId
  AttributeId attribute;
  size_t count;
  bool evaluate;
};
struct ArrayWriteLog {
  uint64_t calls = 0;
  uint64_t bytes = 0;
  uint64_t nanoseconds = 0;
  std::vector<ArrayWrite> writes;
};
// Turns the meter on or off and empties its log.
void meterArrayWrites(bool on);
// The log since the last take (or since the meter was turned on).
ArrayWriteLog takeArrayWriteLog();

// --- pictures (engine/src/scene_picture_testing.cpp)
// Renders the current render target now, as ApiRenderPicture::render does
// (samples caps the samples per pixel), and gives back the pixels. False,
// with the reason in lastPictureError(), when no picture can be made.
bool renderPictureNow(ApiPicture& out, uint32_t samples = 1);
std::string lastPictureError();
// The RGBA bytes of one pixel of a picture (x right, y down from the top).
Vec4<int32_t> pixelAt(ApiPicture const& picture, uint32_t x, uint32_t y);

// --- user actions in the engine UI. Each queues the change events the UI
// would; they are delivered by ApiChangeManager::update() or
// deliverPendingEvents().
bool simulateUserSetPinValue(ApiNode* node, PinId pin, bool value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, int32_t value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, float value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, double value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, Vec2<float> const& value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, Vec3<float> const& value);
bool simulateUserSetPinValue(ApiNode* node, PinId pin, Vec2<int32_t> const& value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, bool value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, int32_t value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, float value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, double value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, Vec3<float> const& value);
bool simulateUserSetAttribute(ApiItem* item, AttributeId id, char const* value);
bool simulateUserRename(ApiItem* item, char const* name);
// Destroys the item as a delete in the node graph editor does.
bool simulateUserDelete(ApiItem* item);
// The user clicks the main window's close box (hides it, then runs the
// registered close callback); false without a window.
bool simulateUserCloseWindow();
// The window goes away without the close callback.
bool simulateHideWindow();
void deliverPendingEvents();

// --- failure switches (all off after resetFailureSwitches)
// apiMode_Shared_start returns false with this text; null turns it off.
void failSharedStart(char const* errorText);
char const* sharedStartFailureText();  // null when off
// ApiNode::create / createInternal / copies return null for this type.
void failNodeCreation(NodeType type, bool fail = true);
bool nodeCreationFails(NodeType type);
// ApiRenderEngine::setRenderTargetNode returns false.
void failSetRenderTarget(bool fail = true);
bool setRenderTargetFails();
// ApiRootNodeGraph::import (both forms) returns false and changes nothing.
void failImport(bool fail = true);
bool importFails();
// ApiRootNodeGraph::create returns null.
void failRootGraphCreation(bool fail = true);
bool rootGraphCreationFails();
void resetFailureSwitches();

// --- window and scene (engine/src/window_testing.cpp, scene_testing.cpp)
// The user rearranges the panes: the window's workspace takes this layout
// (as loadLayout would); false without a window or for text that is no
// layout.
bool simulateUserLayoutChange(char const* layoutXml);
// The user closes the first node graph editor pane; false without a window
// or without such a pane.
bool simulateEditorPaneClosed();
// Why the last failed scene import or export failed ("" after a success).
std::string lastSceneError();

// Back to a fresh engine: every root graph emptied or destroyed, observers,
// events, render state, log and failure switches reset, the tombstone limit
// back to 1024.
void resetEngine();

}  // namespace testing
}  // namespace Vorlux
