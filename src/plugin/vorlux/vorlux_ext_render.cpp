// The render-scene methods of the Ruby class VorluxExt: the render state,
// the camera, the viewport size, the settings documents, the render-target
// XML of pages, the engine window and its layout.
#include "vorlux/vorlux_ext_render.h"

#include <string>

#include "nodegraph/deletion_sync.h"
#include "nodegraph/vor_window.h"
#include "utils/ruby_method.h"
#include "utils/spaces.h"
#include "vorlux/scene_export.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// A host point or vector from a checked Array. Entries are converted in the
// order 0, 2, 1 (the order of the engine's axes), so of several bad entries
// the one the interpreter names is the same as ever.
struct HostVector {
  double x, y, z;
};
HostVector ReadHostVector(VALUE array) {
  HostVector v;
  v.x = Ruby::Arg::Float(Ruby::Arg::At(array, 0));
  v.z = Ruby::Arg::Float(Ruby::Arg::At(array, 2));
  v.y = Ruby::Arg::Float(Ruby::Arg::At(array, 1));
  return v;
}

// The interpreter's own String check: unlike the text conversion it does
// not accept objects that merely answer to_str.
void CheckString(VALUE value) {
  if (!RB_TYPE_P(value, T_STRING)) Ruby::Protect([&] { Check_Type(value, T_STRING); });
}

VALUE BlockUpdates(VALUE, VALUE flag) {
  VorluxManager::SetRenderState(Ruby::Arg::Flag(flag) ? VorluxManager::Paused : VorluxManager::Running);
  return Qtrue;
}

VALUE BlockUpdatesQ(VALUE) { return Ruby::Result::Bool(VorluxManager::GetRenderState() != VorluxManager::Running); }

VALUE BuildScene(VALUE) { return Qtrue; }

VALUE CheckWindowQ(VALUE) { return Ruby::Result::Bool(VorluxWindow::CheckWindow()); }

// Only a String names a file; any other value (front ends pass nil) writes
// nothing and answers true, as ever. The name is taken as bytes, NUL bytes
// and all, so that no conversion raises; the second value is ignored.
VALUE ExportScene(VALUE, VALUE path, VALUE) {
  if (!RB_TYPE_P(path, T_STRING)) return Qtrue;
  NodeUtils::DeliverPendingDeletions();
  std::string name(RSTRING_PTR(path), static_cast<size_t>(RSTRING_LEN(path)));
  return Ruby::Result::Bool(SceneExport::Export(name));
}

VALUE GetLayoutXml(VALUE) { return Ruby::Result::Bytes(VorluxWindow::GetLayout()); }

VALUE GetRenderTargetXml(VALUE, VALUE page) {
  NodeUtils::DeliverPendingDeletions();
  std::string name = Ruby::Arg::Text(page);
  return Ruby::Result::Bytes(VorluxManager::GetRenderTargetXml(name));
}

VALUE SetCameraPos(VALUE, VALUE eye, VALUE target, VALUE up) {
  NodeUtils::DeliverPendingDeletions();
  // All three are checked before any element is read.
  Ruby::Arg::Array(eye);
  Ruby::Arg::Array(target);
  Ruby::Arg::Array(up);
  const HostVector e = ReadHostVector(eye);
  const HostVector t = ReadHostVector(target);
  const HostVector u = ReadHostVector(up);
  VorluxManager::SetCameraPos(Spaces::PointToEngine(e.x, e.y, e.z), Spaces::PointToEngine(t.x, t.y, t.z),
                              Spaces::NormalToEngine(u.x, u.y, u.z));
  return Qtrue;
}

VALUE SetCameraView(VALUE, VALUE value, VALUE orthographic) {
  NodeUtils::DeliverPendingDeletions();
  float number = Ruby::Arg::Float(value);
  bool parallel = Ruby::Arg::Flag(orthographic);
  // A parallel view arrives as its height in inches, a perspective one as
  // its field of view in degrees.
  if (parallel) number = Spaces::LengthToEngine(number);
  VorluxManager::SetCameraView(number, parallel);
  return Qtrue;
}

VALUE SetLayoutXml(VALUE, VALUE xml) {
  CheckString(xml);
  std::string text = Ruby::Arg::Text(xml);
  VorluxWindow::SetLayout(text);
  return Qtrue;
}

VALUE SetRenderTargetXml(VALUE, VALUE page, VALUE xml) {
  NodeUtils::DeliverPendingDeletions();
  CheckString(xml);
  std::string name = Ruby::Arg::Text(page);
  std::string text = Ruby::Arg::Text(xml);
  VorluxManager::SetRenderTargetXml(name, text);
  return Qtrue;
}

VALUE SetSceneParams(VALUE, VALUE settings) {
  NodeUtils::DeliverPendingDeletions();
  CheckString(settings);
  std::string text = Ruby::Arg::Text(settings);
  VorluxManager::SetSceneSettings(text.c_str());
  return Qtrue;
}

VALUE SetViewExtents(VALUE, VALUE width, VALUE height) {
  NodeUtils::DeliverPendingDeletions();
  int w = Ruby::Arg::Int(width);
  int h = Ruby::Arg::Int(height);
  VorluxManager::SetViewExtents(w, h);
  return Qtrue;
}

VALUE ShowWindow(VALUE, VALUE mode) {
  NodeUtils::DeliverPendingDeletions();
  VorluxWindow::ShowWindow(NIL_P(mode) ? 0 : Ruby::Arg::Int(mode));
  return Qtrue;
}

VALUE UpdateAndRestart(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  VorluxManager::UpdateAndRestart();
  return Qtrue;
}

}  // namespace

void VorluxExtRender::Init() {
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&BlockUpdates>(klass, "block_updates");
  Ruby::DefineSingleton<&BlockUpdatesQ>(klass, "block_updates?");
  Ruby::DefineSingleton<&BuildScene>(klass, "build_scene");
  Ruby::DefineSingleton<&CheckWindowQ>(klass, "check_window?");
  Ruby::DefineSingleton<&ExportScene>(klass, "export_scene");
  Ruby::DefineSingleton<&GetLayoutXml>(klass, "get_layout_xml");
  Ruby::DefineSingleton<&GetRenderTargetXml>(klass, "get_render_target_xml");
  Ruby::DefineSingleton<&SetCameraPos>(klass, "set_camera_pos");
  Ruby::DefineSingleton<&SetCameraView>(klass, "set_camera_view");
  Ruby::DefineSingleton<&SetLayoutXml>(klass, "set_layout_xml");
  Ruby::DefineSingleton<&SetRenderTargetXml>(klass, "set_render_target_xml");
  Ruby::DefineSingleton<&SetSceneParams>(klass, "set_scene_params");
  Ruby::DefineSingleton<&SetViewExtents>(klass, "set_view_extents");
  Ruby::DefineSingleton<&ShowWindow>(klass, "show_window");
  Ruby::DefineSingleton<&UpdateAndRestart>(klass, "update_and_restart");
}

}  // namespace Vorlux
