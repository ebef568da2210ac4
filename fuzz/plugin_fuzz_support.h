#pragma once
// Set-up shared by the fuzz targets that run plug-in code: the plug-in's
// code calls the Ruby C API, so an interpreter is started once (as the unit
// suites do), HOME is a folder of this run so that the plug-in's folders
// land there, and log lines are not written (millions of inputs would
// flood the terminal; the text is still built).
#include <glog/logging.h>
#include <ruby.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <vorlux/change_manager.h>
#include <vorlux/testing.h>

#include "fuzz_support.h"
#include "vorlux/vor_manager.h"

namespace VorluxFuzz {

inline void StartPluginSide(int* argc, char*** argv) {
  RemovePrivateFolderAtExit();
  std::string const home = PrivateFolder() + "/home";
  ::mkdir(home.c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  FLAGS_minloglevel = google::GLOG_FATAL;
  FLAGS_logtostderr = false;
  ruby_sysinit(argc, argv);
  RUBY_INIT_STACK;
  ruby_init();
}

// Each input meets a fresh "Default View" with the setters' defaults. The
// manager forgets its pages before the engine's scene goes, as at shutdown:
// a page kept across the reset would point at freed nodes.
inline Vorlux::ApiNode* StartFreshScene() {
  Vorlux::VorluxManager::Cleanup();
  Vorlux::testing::resetEngine();
  Vorlux::VorluxManager::CreateRenderTarget();
  Vorlux::ApiChangeManager::update();
  Vorlux::ApiNode* target = Vorlux::VorluxManager::RenderTarget();
  Check(target != nullptr, "a render target is made");
  return target;
}

}  // namespace VorluxFuzz
