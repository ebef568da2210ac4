#pragma once
// A running engine with a fresh "Default View" render target made as the
// plug-in makes it, every setter default applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>

#include "vorlux/vor_manager.h"

class SetterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Vorlux::apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr));
    Vorlux::testing::resetEngine();
    Vorlux::VorluxManager::CreateRenderTarget();
    target_ = Vorlux::VorluxManager::RenderTarget();
    ASSERT_NE(target_, nullptr);
    Vorlux::ApiChangeManager::update();
    Vorlux::testing::clearRenderCallLog();
  }

  // How often the change manager was asked to update since the last clear.
  static int UpdateCount() {
    int count = 0;
    for (std::string const& call : Vorlux::testing::renderCallLog()) count += call == "update";
    return count;
  }

  Vorlux::ApiNode* target_ = nullptr;
};

// The pins of `node` whose value nodes were written, in the order of the
// writes, for whatever `action` does.
template <typename Action>
std::vector<Vorlux::PinId> PinWriteOrder(Vorlux::ApiNode* node, Action action) {
  static std::vector<Vorlux::PinId>* order = nullptr;
  std::vector<Vorlux::PinId> written;
  order = &written;
  static Vorlux::ApiChangeManager::Observer observer{[](Vorlux::ApiChangeManager::ChangeEvent const& event, void*) {
                                                       Vorlux::ApiItem* item = event.mChangedItem;
                                                       Vorlux::ApiNode* owner = item ? item->pinOwnerNode() : nullptr;
                                                       if (owner && order)
                                                         order->push_back(owner->pinIdIx(item->pinOwnerIx()));
                                                     },
                                                     nullptr};
  Vorlux::ApiChangeManager::update();  // nothing earlier counts
  for (uint32_t index = 0; index < node->pinCount(); ++index) {
    if (Vorlux::ApiNode* input = node->connectedNodeIx(index)) {
      Vorlux::ApiChangeManager::observeApiItem(input, observer,
                                               Vorlux::ApiChangeManager::ChangeEvent::ITEM_VALUE_CHANGED);
    }
  }
  action();
  Vorlux::ApiChangeManager::update();
  Vorlux::ApiChangeManager::stopObserving(observer);
  order = nullptr;
  return written;
}
