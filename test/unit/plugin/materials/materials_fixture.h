#pragma once
// A running engine and a started material manager, both emptied before each
// test.
#include <gtest/gtest.h>

#include <json/json.h>

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include <vorlux/testing.h>

#include "../nodegraph/engine_fixture.h"
#include "materials/mat_manager.h"
#include "nodegraph/node_json.h"

class MaterialsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(Vorlux::MaterialManager::Init());
    Vorlux::MaterialManager::CleanMaterials();
  }
  void TearDown() override { Vorlux::MaterialManager::CleanMaterials(); }

  // A material node of type 17 named `name`, and its record.
  static Vorlux::ApiNode* MakeMaterial(char const* name) {
    Vorlux::ApiNode* node = Make(17, true);
    node->setName(name);
    return node;
  }
  static Json::Value RecordOf(char const* name) {
    Vorlux::ApiNode* node = MakeMaterial(name);
    Json::Value record = Vorlux::NodeUtils::NodeToStr(node, true);
    node->destroy();
    return record;
  }
};
