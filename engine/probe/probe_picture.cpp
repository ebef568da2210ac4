// VorluxProbe's window onto the scene renderer: render the current render
// target now and read the pixels back, write the picture as a PNG file,
// and ask whether the rendering calls want a picture.
//
//   VorluxProbe.render(samples)         -> {"width", "height", "samples",
//                                           "rgba" (binary String, rows
//                                           top first)} or nil
//   VorluxProbe.render_png(path, samples) -> true / false
//   VorluxProbe.picture_error            -> why the last one failed ("")
//   VorluxProbe.picture_wanted?          -> true / false
//   VorluxProbe.picture_stats            -> {"meshes", "triangles",
//                                           "placements", "rays",
//                                           "build_seconds",
//                                           "render_seconds"}
// samples caps the samples per pixel; 0 is the engine's default cap.
#include "probe_picture.h"

#include <string>

#include <vorlux/render_picture.h>
#include <vorlux/testing.h>
#include "probe_guard.h"
#include "probe_values.h"

#pragma GCC visibility push(hidden)

namespace VorluxProbe {
namespace {

using namespace Vorlux;

uint32_t Samples(VALUE samples) {
  int n = NIL_P(samples) ? 0 : Arg::Int(samples);
  if (n < 0) throw BadArgument("samples must not be negative");
  return static_cast<uint32_t>(n);
}

VALUE Render(VALUE, VALUE samples) {
  uint32_t n = Samples(samples);
  ApiPicture picture;
  if (!testing::renderPictureNow(picture, n)) return Qnil;
  VALUE out = Qnil;
  Protect([&] {
    out = rb_hash_new();
    rb_hash_aset(out, Key("width"), UINT2NUM(picture.width));
    rb_hash_aset(out, Key("height"), UINT2NUM(picture.height));
    rb_hash_aset(out, Key("samples"), UINT2NUM(picture.samples));
    rb_hash_aset(out, Key("rgba"),
                 rb_str_new(reinterpret_cast<char const*>(picture.rgba.data()), long(picture.rgba.size())));
  });
  return out;
}

VALUE RenderPng(VALUE, VALUE path, VALUE samples) {
  std::string file = Arg::Text(path);
  uint32_t n = Samples(samples);
  return ApiRenderPicture::renderToPng(file.c_str(), n) ? Qtrue : Qfalse;
}

VALUE PictureError(VALUE) {
  std::string text = testing::lastPictureError();
  VALUE out = Qnil;
  Protect([&] { out = Utf8(text.data(), text.size()); });
  return out;
}

VALUE PictureWanted(VALUE) { return ApiRenderPicture::pictureWanted() ? Qtrue : Qfalse; }

VALUE PictureStats(VALUE) {
  ApiPictureStats const s = ApiRenderPicture::lastStats();
  VALUE out = Qnil;
  Protect([&] {
    out = rb_hash_new();
    rb_hash_aset(out, Key("meshes"), ULL2NUM(s.meshes));
    rb_hash_aset(out, Key("triangles"), ULL2NUM(s.triangles));
    rb_hash_aset(out, Key("placements"), ULL2NUM(s.placements));
    rb_hash_aset(out, Key("rays"), ULL2NUM(s.rays));
    rb_hash_aset(out, Key("build_seconds"), DBL2NUM(s.buildSeconds + s.extractSeconds));
    rb_hash_aset(out, Key("render_seconds"), DBL2NUM(s.renderSeconds));
  });
  return out;
}

}  // namespace

void InitPicture(VALUE klass) {
  Define<&Render>(klass, "render");
  Define<&RenderPng>(klass, "render_png");
  Define<&PictureError>(klass, "picture_error");
  Define<&PictureWanted>(klass, "picture_wanted?");
  Define<&PictureStats>(klass, "picture_stats");
}

}  // namespace VorluxProbe

#pragma GCC visibility pop
