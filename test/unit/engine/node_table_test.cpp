// The node-type table's invariants that callers build on: names unique per
// node (records find pins and attributes by name), material type names that
// survive the prefix strip, value nodes with their value at index 0.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "engine_fixture.h"

using namespace Vorlux;

namespace {

// Walks the table of node types through real nodes and checks what lookups by name and index rely
// on. AllTypes copies the listed types, and the first test creates a node of each and looks its
// pins and attributes up by name. The other tests pick particular types to check stripped names,
// pin details and the place of the value attribute.
std::vector<NodeType> AllTypes() {
  NodeType const* types = nullptr;
  size_t count = 0;
  ApiInfo::getNodeTypes(types, count);
  return std::vector<NodeType>(types, types + count);
}

}  // namespace

TEST_F(EngineTest, EveryNodeTypeHasUniqueFindableNames) {
  for (NodeType type : AllTypes()) {
    ApiNode* node = make(type);
    ASSERT_NE(node, nullptr) << type;
    EXPECT_STREQ(node->name(), node->info()->mDefaultName);
    std::set<std::string> pins, attrs;
    for (uint32_t i = 0; i < node->pinCount(); ++i) {
      EXPECT_TRUE(pins.insert(node->pinNameIx(i)).second) << type << " pin " << node->pinNameIx(i);
      // A name must lead back to the index it came from; a duplicate would resolve to just one of
      // its pins.
      EXPECT_EQ(node->pinIx(node->pinNameIx(i)), i);
    }
    for (uint32_t i = 0; i < node->attrCount(); ++i) {
      std::string name = node->attrNameIx(i);
      EXPECT_TRUE(attrs.insert(name).second) << type << " attribute " << name;
      // "type" is allowed: a record carries such an attribute's value in its
      // "type" member. "name" would hide the record's name.
      EXPECT_NE(name, "name");
      EXPECT_EQ(node->attrId(name.c_str()), node->attrIdIx(i));
    }
  }
}

TEST_F(EngineTest, MaterialTypeNamesStayDistinctAfterThePrefixIsStripped) {
  std::set<std::string> stripped;
  for (NodeType type : {17, 16, 120, 19, 20, 18, 121}) {
    std::string name = ApiInfo::getNodeTypeName(type);
    // Seven characters are cut off below, so eight is the least that leaves a name.
    ASSERT_GE(name.size(), 8u) << type;
    std::string rest = name.substr(7);
    // Lower case makes names that differ only in case count as equal. The unsigned char parameter
    // matters, as tolower is undefined for negative values.
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(stripped.insert(rest).second) << name;
    EXPECT_EQ(make(type)->outType(), PT_MATERIAL);
  }
  // An unlisted type gives a printable name, not a null pointer.
  EXPECT_STREQ(ApiInfo::getNodeTypeName(424242), "UNKNOWN");
  EXPECT_STREQ(ApiInfo::getPinIdName(217), "P_SKY_COLOR");
}

TEST_F(EngineTest, PinInfoCarriesRangesChoicesAndCompatibleTypes) {
  ApiNode* camera = make(13);
  ApiPinInfo const* fov = camera->pinInfo(53);
  ASSERT_NE(fov, nullptr);
  EXPECT_EQ(fov->mType, PT_FLOAT);
  EXPECT_EQ(fov->mFloatInfo.mDimCount, 1u);
  EXPECT_LT(fov->mFloatInfo.mMinValue.x, fov->mFloatInfo.mMaxValue.x);
  EXPECT_STREQ(fov->mLabel, "Field of view");
  ApiPinInfo const* stereo = camera->pinInfo(228);
  EXPECT_EQ(stereo->mType, PT_ENUM);
  EXPECT_FALSE(stereo->mEnumInfo.mChoices.empty());
  EXPECT_EQ(make(34)->pinInfo(243)->mTransformInfo.mDimCount, 2u);

  NodeGraphType const* graphs = nullptr;
  NodeType const* nodes = nullptr;
  size_t graphCount = 0, nodeCount = 0;
  ApiInfo::getCompatibleTypes(PT_KERNEL, graphs, graphCount, nodes, nodeCount);
  // The comparison covers order as well as content.
  EXPECT_EQ(std::vector<NodeType>(nodes, nodes + nodeCount), (std::vector<NodeType>{23, 24, 25, 26}));
}

TEST_F(EngineTest, ValueNodesHoldTheirValueAtIndexZero) {
  for (NodeType type : {9, 11, 31, 33, 84}) {
    ApiNode* node = make(type);
    ASSERT_GE(node->attrCount(), 1u);
    // Callers may read the value by index 0, so attribute 185 must come first even if a type has
    // more attributes.
    EXPECT_EQ(node->attrIdIx(0), 185) << type;
  }
}
