#include "vorlux/setters/quality.h"

#include <glog/logging.h>

#include <algorithm>

#include <json/json.h>
#include <vorlux/change_manager.h>
#include <vorlux/item.h>

#include "utils/document_reader.h"
#include "utils/engine_ids.h"
#include "vorlux/setters/camera.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

constexpr int kMaxWidth = 1000;
constexpr int kMaxHeight = 600;
constexpr int kFollowViewport = 2;

int width_ = 1024;
int height_ = 600;
int max_samples_ = 16000;
int size_type_ = 1;
bool update_ = true;
Vec2<int> su_resolution_{1000, 600};

Vec2<int> Limited(int width, int height) { return {std::min(width, kMaxWidth), std::min(height, kMaxHeight)}; }

// A fresh film node with the resolution; the camera's field of view follows
// the new aspect ratio.
void WriteResolution(Vec2<int> const& size) {
  width_ = size.x;
  height_ = size.y;
  ApiNode* render_target = VorluxManager::RenderTarget();
  ApiNode* film = render_target
                      ? render_target->createInternal(Ids::Pin::kFilmSettings, Ids::Node::kFilmSettings, true, true)
                      : nullptr;
  if (film) film->setPinValue(Ids::Pin::kResolution, Vec2<int32_t>{size.x, size.y}, true);
  CameraSetter::UpdateFov();
}

}  // namespace

void QualitySetter::Init() {
  width_ = 1024;
  height_ = 600;
  max_samples_ = 16000;
  size_type_ = 1;
  update_ = true;
  // Limited like every viewport size, so that following the viewport before
  // SketchUp has reported one stays within the limits too.
  su_resolution_ = Limited(1024, 600);
  Set("{\"width\": 1024, \"height\": 600, \"sizeType\": 1, \"maxSamples\": 16000, \"update\": true}");
}

void QualitySetter::Set(std::string const& json) {
  Json::Value document;
  if (ParseSetterDocument(json, document)) SetDocument(document);
}

void QualitySetter::SetDocument(Json::Value const& document) {
  // Everything is read before anything changes: a document with a member of
  // the wrong kind changes nothing.
  DocumentReader reader(document);
  Vec2<int> size = Limited(reader.Int("width", 1024), reader.Int("height", 600));
  int const size_type = reader.Int("sizeType", 0);
  int const samples = reader.Int("maxSamples", 16000);
  bool const update = reader.Bool("update", true);
  if (!reader.ok()) {
    LOG(ERROR) << "Skipped quality document: " << reader.error();
    return;
  }
  if (size_type != kFollowViewport && (size.x < 1 || size.y < 1)) {
    // A resolution without pixels has no aspect ratio for the camera.
    LOG(ERROR) << "Skipped quality document: resolution " << size.x << " x " << size.y << " is empty";
    return;
  }

  size_type_ = size_type;
  if (size_type_ == kFollowViewport) size = su_resolution_;
  bool const resized = size.x != width_ || size.y != height_;
  update_ = update || resized;

  ApiNode* render_target = VorluxManager::RenderTarget();
  ApiNode* kernel = render_target ? render_target->inputNode(Ids::Pin::kKernel) : nullptr;
  // A kernel made since the last write (another "kernelType", a page switch)
  // holds the engine's own default, so it gets the samples even when they
  // did not change.
  bool const kernel_differs = kernel && kernel->getPinInt(Ids::Pin::kMaxSamples) != samples;
  if (samples != max_samples_ || kernel_differs) {
    max_samples_ = samples;
    if (kernel) kernel->setPinValue(Ids::Pin::kMaxSamples, static_cast<int32_t>(samples), true);
    ApiChangeManager::update();
  }
  if (resized) WriteResolution(size);
  if (update_) ApiChangeManager::update();
}

bool QualitySetter::SetSketchupExtents(int width, int height) {
  Vec2<int> const size = Limited(width, height);
  if (size.x < 1 || size.y < 1) {
    LOG(ERROR) << "Ignored view extents " << width << " x " << height << ": the resolution would be empty";
    return false;
  }
  su_resolution_ = size;
  if (size_type_ != kFollowViewport || (size.x == width_ && size.y == height_)) return false;
  WriteResolution(size);
  ApiChangeManager::update();
  return true;
}

}  // namespace Vorlux
