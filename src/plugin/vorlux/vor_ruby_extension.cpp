/*
 * Exposes the render scene to Ruby as singleton methods of one class. The functions turn Ruby
 * arguments into C++ values, with camera values also changing units and axes, and pass them to the
 * scene manager, the editor window or the application. The queries return what they read, while
 * the commands answer true without passing on the callee's result. Init registers them all and
 * then has the definition, entity, instance and material classes add their own methods.
 */
#include "vorlux/vor_ruby_extension.h"

#include <string>

#include "application/app_manager.h"
#include "materials/su_material.h"
#include "nodegraph/vor_window.h"
#include "sketchup/definition.h"
#include "sketchup/entity.h"
#include "sketchup/instance.h"
#include "sketchup/proxy_manager.h"
#include "utils/file_dialogs.h"
#include "utils/ruby_method.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// SketchUp gives inches with Z up; the engine works in metres with Y up.
constexpr float kInchesPerMetre = 39.3701f;

// Entries 0, 2, 1 of a host point or vector as (x, z, -y) in engine axes.
// The Array must already be type-checked.
Vec3<float> EngineAxes(VALUE array) {
  float x = Ruby::Arg::Float(Ruby::Arg::At(array, 0));
  float z = Ruby::Arg::Float(Ruby::Arg::At(array, 2));
  float y = Ruby::Arg::Float(Ruby::Arg::At(array, 1));
  // The host's up vector (0, 0, 1) becomes (0, 1, 0) and its Y axis (0, 1, 0) becomes (0, 0, -1),
  // so the turn keeps the axes right-handed.
  return {x, z, -y};
}

// The interpreter's own String check: unlike the text conversion it does
// not accept objects that merely answer to_str.
void CheckString(VALUE value) {
  // Check_Type reports a mismatch by raising, and a raw Ruby raise jumps past C++ destructors, so
  // it goes through Protect. Callers run this check before they build any std::string.
  if (!RB_TYPE_P(value, T_STRING)) Ruby::Protect([&] { Check_Type(value, T_STRING); });
}

Vec3<float> Metres(Vec3<float> const& v) {
  return {v.x / kInchesPerMetre, v.y / kInchesPerMetre, v.z / kInchesPerMetre};
}

// Extensions the open panel allows, by the front end's kind number.
char const* BrowseExtensions(int kind) {
  switch (kind) {
    case 0: return "obj;vxs;vxpk";
    case 1:
      return "bmp;cut;dds;exr;gif;hdr;ico;ies;j2k;jng;jp2;jpeg;jpg;jpg;lbm;mng;pbm;pbm;pcd;pcx;pfm;pgm;"
             "pic;pict;png;ppm;psd;ras;raw;sgi;targa;tga;tif;tiff;wbmp;xbm;xpm";
    case 2: return "vxs";
    // An unknown kind gives null, which BrowseFile answers with nil without opening a panel.
    default: return nullptr;
  }
}

// The unnamed first VALUE here and in the functions below is the receiver, which goes unused
// because the state behind them is static.
VALUE BlockUpdates(VALUE, VALUE flag) {
  // A pause has no effect on a stopped render, but a false flag starts a stopped one as well as
  // continuing a paused one.
  VorluxManager::SetRenderState(Ruby::Arg::Flag(flag) ? VorluxManager::Paused : VorluxManager::Running);
  return Qtrue;
}

// True for a stopped render too, not just for one paused by block_updates.
VALUE BlockUpdatesQ(VALUE) { return Ruby::Result::Bool(VorluxManager::GetRenderState() != VorluxManager::Running); }

VALUE BrowseFile(VALUE, VALUE prompt, VALUE kind) {
  std::string message = Ruby::Arg::Text(prompt);
  char const* extensions = BrowseExtensions(Ruby::Arg::Int(kind));
  if (!extensions) return Qnil;
  return Ruby::Result::Bytes(Strings::OpenFileBrowser(message, extensions, false));
}

VALUE BuildScene(VALUE) { return Qtrue; }

VALUE CheckWindowQ(VALUE) { return Ruby::Result::Bool(VorluxWindow::CheckWindow()); }

VALUE ExportScene(VALUE, VALUE, VALUE) { return Qtrue; }

VALUE GetLayoutXml(VALUE) { return Ruby::Result::Bytes(VorluxWindow::GetLayout()); }

VALUE GetRenderTargetXml(VALUE, VALUE page) {
  std::string name = Ruby::Arg::Text(page);
  return Ruby::Result::Bytes(VorluxManager::GetRenderTargetXml(name));
}

VALUE ResetScene(VALUE) {
  AppManager::ResetScene();
  return Qtrue;
}

VALUE SetCameraPos(VALUE, VALUE eye, VALUE target, VALUE up) {
  // All three are checked before any element is read.
  Ruby::Arg::Array(eye);
  Ruby::Arg::Array(target);
  Ruby::Arg::Array(up);
  Vec3<float> engine_eye = Metres(EngineAxes(eye));
  Vec3<float> engine_target = Metres(EngineAxes(target));
  // Up is a direction, so it changes axes but is not scaled to metres like the two points.
  Vec3<float> engine_up = EngineAxes(up);
  VorluxManager::SetCameraPos(engine_eye, engine_target, engine_up);
  return Qtrue;
}

VALUE SetCameraView(VALUE, VALUE value, VALUE orthographic) {
  float number = Ruby::Arg::Float(value);
  bool parallel = Ruby::Arg::Flag(orthographic);
  // A parallel view arrives as its height in inches, a perspective one as
  // its field of view in degrees.
  if (parallel) number /= kInchesPerMetre;
  // A parallel height of 78.7402 inches goes on as 2 metres, while a field of view of 35 stays 35.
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
  // Only the XML has to be a real String; the page name gets just the ordinary text conversion.
  CheckString(xml);
  std::string name = Ruby::Arg::Text(page);
  std::string text = Ruby::Arg::Text(xml);
  VorluxManager::SetRenderTargetXml(name, text);
  return Qtrue;
}

VALUE SetSceneParams(VALUE, VALUE settings) {
  CheckString(settings);
  std::string text = Ruby::Arg::Text(settings);
  VorluxManager::SetSceneSettings(text.c_str());
  return Qtrue;
}

VALUE SetViewExtents(VALUE, VALUE width, VALUE height) {
  int w = Ruby::Arg::Int(width);
  int h = Ruby::Arg::Int(height);
  // The quality setter limits the size, so 1600 x 500 counts as 1000 x 500, and it ignores a width
  // or height below 1. The new size reaches the film node only while the resolution follows the
  // viewport.
  VorluxManager::SetViewExtents(w, h);
  return Qtrue;
}

VALUE ShowWindow(VALUE, VALUE mode) {
  // A nil mode means 0 and skips the integer conversion.
  VorluxWindow::ShowWindow(NIL_P(mode) ? 0 : Ruby::Arg::Int(mode));
  return Qtrue;
}

VALUE UpdateAndRestart(VALUE) {
  // Unless the engine refuses the render target, this leaves it rendering, so it also ends a pause
  // set through block_updates.
  VorluxManager::UpdateAndRestart();
  return Qtrue;
}

VALUE ClearProxies(VALUE) {
  ProxyManager::ClearProxies();
  return Qtrue;
}

}  // namespace

// VorluxManager::Init calls this after CreateRenderTarget, so the default page has been set up
// before these methods are registered.
void VorluxManagerExt::Init() {
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&BlockUpdates>(klass, "block_updates");
  Ruby::DefineSingleton<&BlockUpdatesQ>(klass, "block_updates?");
  Ruby::DefineSingleton<&BrowseFile>(klass, "browse_file");
  Ruby::DefineSingleton<&BuildScene>(klass, "build_scene");
  Ruby::DefineSingleton<&CheckWindowQ>(klass, "check_window?");
  Ruby::DefineSingleton<&ExportScene>(klass, "export_scene");
  Ruby::DefineSingleton<&GetLayoutXml>(klass, "get_layout_xml");
  Ruby::DefineSingleton<&GetRenderTargetXml>(klass, "get_render_target_xml");
  Ruby::DefineSingleton<&ResetScene>(klass, "reset_scene");
  Ruby::DefineSingleton<&SetCameraPos>(klass, "set_camera_pos");
  Ruby::DefineSingleton<&SetCameraView>(klass, "set_camera_view");
  Ruby::DefineSingleton<&SetLayoutXml>(klass, "set_layout_xml");
  Ruby::DefineSingleton<&SetRenderTargetXml>(klass, "set_render_target_xml");
  Ruby::DefineSingleton<&SetSceneParams>(klass, "set_scene_params");
  Ruby::DefineSingleton<&SetViewExtents>(klass, "set_view_extents");
  Ruby::DefineSingleton<&ShowWindow>(klass, "show_window");
  Ruby::DefineSingleton<&UpdateAndRestart>(klass, "update_and_restart");
  Ruby::DefineSingleton<&ClearProxies>(klass, "clear_proxies");

  Definition::InitExt(Ruby::DefineClass("ExtDefinition"));
  Entity::InitExt(Ruby::DefineClass("ExtEntity"));
  Instance::InitExt(Ruby::DefineClass("ExtInstance"));
  SuMaterial::InitExt(Ruby::DefineClass("ExtMaterial"));
}

}  // namespace Vorlux
