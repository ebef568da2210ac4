// Every Ruby class of the bundle and the file that defines its methods, in
// the order they are registered. A class that several entries name
// (VorluxExt) is created by the first and reopened by the others.
#include "application/ruby_faces.h"

#include <glog/logging.h>

#include "application/app_manager.h"
#include "application/app_ruby_extension.h"
#include "application/vorlux_ext_app.h"
#include "materials/ext_material.h"
#include "materials/ext_materials.h"
#include "materials/mat_manager_ext.h"
#include "sketchup/ext_definition.h"
#include "sketchup/ext_entity.h"
#include "sketchup/ext_instance.h"
#include "sketchup/ext_stream.h"
#include "sketchup/su_ruby_extension.h"
#include "sketchup/vorlux_ext_files.h"
#include "sketchup/vorlux_ext_model.h"
#include "utils/ext_utils.h"
#include "vorlux/vor_ruby_extension.h"
#include "vorlux/vorlux_ext_render.h"

namespace Vorlux {
namespace RubyFaces {
namespace {

struct Entry {
  Owner owner;
  void (*init)();
};

constexpr Entry kFaces[] = {
    {Owner::kApplication, &VorluxExtApp::Init},     // VorluxExt: debug, log, shutdown
    {Owner::kRenderScene, &VorluxExtRender::Init},  // VorluxExt: render state, camera, settings, window
    {Owner::kRenderScene, &VorluxExtFiles::Init},   // VorluxExt: browse_file, clear_proxies
    {Owner::kRenderScene, &ExtDefinition::Init},
    {Owner::kRenderScene, &ExtEntity::Init},
    {Owner::kRenderScene, &ExtInstance::Init},
    {Owner::kRenderScene, &ExtMaterial::Init},
    {Owner::kModel, &ExtStream::Init},
    {Owner::kModel, &ExtUtils::Init},
    {Owner::kModel, &VorluxExtModel::Init},  // VorluxExt: geometry, edit list, top-level entities
    {Owner::kMaterials, &ExtMaterials::Init},
};

}  // namespace

void Register(Owner owner) {
  for (Entry const& entry : kFaces) {
    if (entry.owner == owner) entry.init();
  }
}

}  // namespace RubyFaces

void AppManagerExt::Init() {
  LOG(INFO) << "Ruby extension init...";
  AppManager::InstallExceptionHandler();
  RubyFaces::Register(RubyFaces::Owner::kApplication);
  LOG(INFO) << "Ruby extension init complete";
}

void VorluxManagerExt::Init() { RubyFaces::Register(RubyFaces::Owner::kRenderScene); }

void SketchupManagerExt::Init() { RubyFaces::Register(RubyFaces::Owner::kModel); }

void MaterialManagerExt::Init() { RubyFaces::Register(RubyFaces::Owner::kMaterials); }

}  // namespace Vorlux
