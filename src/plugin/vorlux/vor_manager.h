#pragma once
// The render-scene manager: render targets per page, the shared geometry
// group and the render state.
#include <ostream>
#include <string>

#include <vorlux/item.h>

namespace Vorlux {

class VorluxManager {
 public:
  enum StateType : int { Stopped = 0, Paused = 1, Running = 2 };

  // Makes the "Default View" render target with every setter default and
  // registers the engine side's Ruby API. Always true.
  static bool Init();
  // Forgets every page, the watch and the shared group without touching the
  // engine (whose scene is about to go): after it, Init or
  // CreateRenderTarget starts afresh.
  static void Cleanup();

  // Replaces every page's render target by one fresh "Default View".
  static void CreateRenderTarget();
  // The current page's render target, else the first page's, else null.
  static ApiNode* RenderTarget();
  // True for the nodes this manager made as render targets (pointer match).
  static bool IsRenderTarget(ApiItem* item);

  // Makes the shared geometry group and links it to every render target's
  // geometry input, unless one is in place or no render target exists.
  static void InitGeometryGroup();
  static ApiNode* GeometryGroup();
  // Forgets the group; the node itself goes with the scene around it.
  static void FlushGeometryGroup();

  // Hands pending changes to the engine and leaves it rendering. False when
  // the engine refuses the render target; nothing else happens then.
  static bool UpdateAndRestart();

  // Someone else deleted `node` (the user, in the engine window): a render
  // target leaves its pages (a page call builds the page's target again),
  // the geometry group is forgotten (the next application makes a new one),
  // and the setters follow the inputs of the render target that is current
  // now.
  static void ForgetNode(ApiNode const* node);

  static void SetRenderState(StateType state);
  static StateType GetRenderState();

  // on: selects the current render target and watches its environment;
  // off: only stops the watch.
  static void UpdateWatch(bool on);

  // Camera and viewport, already in engine axes and metres. Always true.
  static bool SetCameraPos(Vec3<float> const& eye, Vec3<float> const& target, Vec3<float> const& up);
  static bool SetCameraView(float value, bool orthographic);
  static bool SetViewExtents(int width, int height);

  // Splits a scene settings document into the setters' documents and
  // applies them, then restarts rendering.
  static void SetSceneSettings(char const* text);

  // A page's render target as engine XML, and the page switch.
  static std::string GetRenderTargetXml(std::string const& page);
  static void SetRenderTargetXml(std::string const& page, std::string const& xml);
};

std::ostream& operator<<(std::ostream& out, VorluxManager::StateType state);

}  // namespace Vorlux
