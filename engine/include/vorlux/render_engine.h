// Render control: the render target, the run state, the priority and the
// synchronous material preview. None of these calls calls back into the
// caller (no change or window callbacks run inside them).
#pragma once

#include <cstdint>

#include <vorlux/item.h>

namespace Vorlux {

class ApiRenderEngine {
 public:
  enum RenderState : int32_t {
    RENDER_STOPPED = 0,
    RENDER_RUNNING = 1,
    RENDER_PAUSED = 2,
  };

  // Makes a live type-56 node the render target. False (target unchanged)
  // for null, a destroyed node or a node of another type.
  static bool setRenderTargetNode(ApiNode* renderTarget);
  // The current target, or null (also once the target was destroyed).
  static ApiNode* getRenderTargetNode();

  // Stopped or paused -> running, from the start.
  static void restartRendering();
  // Paused -> running; no effect in the other states.
  static void continueRendering();
  // Running -> paused; no effect in the other states.
  static void pauseRendering();
  // Running or paused -> stopped.
  static void stopRendering();
  static RenderState renderState();

  // 0 (low) .. 2 (high); other values are clamped.
  static void setRenderPriority(int32_t priority);
  static int32_t renderPriority();

  // Renders a preview of the material `node` into `rgba` (width x height
  // pixels of 8-bit RGBA, first row = top row) and returns when done.
  // samples, zoom and previewType tune the picture. False (buffer untouched)
  // for a null node or buffer, or a zero size.
  static bool previewMaterial(ApiNode const* node, uint32_t width, uint32_t height, uint32_t samples, float zoom,
                              int32_t previewType, unsigned char* rgba);
};

}  // namespace Vorlux
