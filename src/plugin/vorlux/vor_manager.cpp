#include "vorlux/vor_manager.h"

#include <glog/logging.h>

#include <mutex>

namespace Vorlux {
namespace {
std::mutex state_mutex;
VorluxManager::StateType current_state = VorluxManager::Running;
}  // namespace

bool VorluxManager::Init() {
  LOG(INFO) << "Creating VorluxManager...";
  LOG(INFO) << "VorluxManager Created";
  return true;
}

void VorluxManager::Cleanup() { LOG(INFO) << "VorluxManager Destroyed"; }

void VorluxManager::SetRenderState(StateType state) {
  std::lock_guard<std::mutex> lock(state_mutex);
  current_state = state;
}

VorluxManager::StateType VorluxManager::GetRenderState() {
  std::lock_guard<std::mutex> lock(state_mutex);
  return current_state;
}

std::ostream& operator<<(std::ostream& out, VorluxManager::StateType state) {
  switch (state) {
    case VorluxManager::Stopped: return out << "Stopped";
    case VorluxManager::Paused: return out << "Paused";
    case VorluxManager::Running: return out << "Running";
  }
  return out << static_cast<int>(state);
}

}  // namespace Vorlux
