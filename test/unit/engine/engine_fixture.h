// A fresh engine per test: everything the previous test made is gone.
#pragma once

#include <gtest/gtest.h>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>

// Short name for the test-support surface (gtest owns ::testing).
namespace vt = Vorlux::testing;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Vorlux::testing::resetEngine(); }
  void TearDown() override { Vorlux::testing::resetEngine(); }

  Vorlux::ApiRootNodeGraph* root() { return Vorlux::ApiProjectManager::rootNodeGraph(); }
  Vorlux::ApiNode* make(Vorlux::NodeType type, Vorlux::ApiNodeGraph* graph = nullptr) {
    return Vorlux::ApiNode::create(type, graph ? graph : root(), true);
  }
  static std::vector<Vorlux::ApiItem*> owned(Vorlux::ApiNodeGraph* graph) {
    Vorlux::ApiItemArray items;
    graph->getOwnedItems(items);
    return items.values();
  }
};
