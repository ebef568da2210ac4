// Material sets of imported scene files: ids and categories handed out,
// kept across re-imports, and started again after the registry is cleaned.
#include "materials_fixture.h"

#include <string>
#include <vector>

#include "materials/loaders/vxs_loader.h"
#include "materials/loaders/vxs_material_set.h"

namespace Vorlux {
namespace {

// Imports lists of material records through the loader under a file path, then checks the
// resulting set and what the material registry holds for its ids. Records go in by list order, so
// the expected ids can be written out as literals starting at 10000. The loader and the registry
// are reached through static accessors, so their state outlives a test object, and the set-up must
// run before the first import. Within a test, the order of imports decides which ids and
// categories each set gets.
class VxsLoaderTest : public MaterialsTest {
 protected:
  void SetUp() override {
    MaterialsTest::SetUp();
    // Cleaning the registry leaves the category counter where it was, so it is set here; otherwise
    // the categories expected below would depend on which tests ran earlier.
    MaterialManager::SetNextCategory(10001);
  }
  static VxsMaterialLoader& Loader() { return *MaterialManager::GetVxsLoader(); }

  // `names.size()` material records, in order.
  static Json::Value Records(std::vector<char const*> const& names) {
    Json::Value list(Json::arrayValue);
    for (char const* name : names) list.append(RecordOf(name));
    return list;
  }
  static std::shared_ptr<VxsMaterialSet> Import(std::string const& path, std::vector<char const*> const& names) {
    Json::Value records = Records(names);
    Loader().AddExisting(path, records);
    return Loader().FindSet(path);
  }
  static std::string NameOf(int id) {
    ApiNode* node = MaterialManager::GetMaterialNode(id);
    // A missing node gives a readable mismatch in the test output instead of a null dereference.
    return node ? node->name() : "<none>";
  }
};

TEST_F(VxsLoaderTest, SetsTakeIdsAndCategoriesInTurn) {
  auto first = Import("/a/first.vxs", {"a", "b", "c"});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "first.vxs");
  EXPECT_EQ(first->path, "/a/first.vxs");
  EXPECT_EQ(first->indices, (std::vector<int>{10000, 10001, 10002}));
  EXPECT_EQ(first->category, 10001);
  EXPECT_EQ(NameOf(10001), "b");
  EXPECT_FALSE(MaterialManager::GetMaterialRecord(10002).isNull());

  // Backslashes separate folders as well, so the set's name is still only the last part. Ids carry
  // on from the first set: 10000 to 10002 are taken, so this one gets 10003.
  auto second = Import("C:\\models\\second.vxs", {"d"});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "second.vxs");
  EXPECT_EQ(second->indices, (std::vector<int>{10003}));
  EXPECT_EQ(second->category, 10002);
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10003);
}

TEST_F(VxsLoaderTest, ReimportKeepsTheSetsIdsAndCategory) {
  Import("/a/first.vxs", {"a", "b", "c"});
  // Takes 10003, directly behind the first set, so that set cannot grow into consecutive ids
  // later.
  Import("/a/other.vxs", {"x"});

  // Fewer: the surplus id leaves the set and the registry; the slot stays.
  auto set = Import("/a/first.vxs", {"a2", "b2"});
  EXPECT_EQ(set->indices, (std::vector<int>{10000, 10001}));
  EXPECT_EQ(set->category, 10001);
  EXPECT_EQ(NameOf(10000), "a2");
  EXPECT_TRUE(MaterialManager::GetMaterialRecord(10002).isNull());
  EXPECT_EQ(Loader().GetNextSlot(), 10004);

  // More: new ids appended after the loader's next slot.
  set = Import("/a/first.vxs", {"a3", "b3", "c3", "d3"});
  EXPECT_EQ(set->indices, (std::vector<int>{10000, 10001, 10004, 10005}));
  EXPECT_EQ(NameOf(10005), "d3");
  EXPECT_EQ(NameOf(10003), "x");  // the other set untouched
  // Two sets took 10001 and 10002; importing again used up no category.
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10003);
}

TEST_F(VxsLoaderTest, ReimportDestroysTheReplacedNodesNothingUses) {
  Import("/a/first.vxs", {"a", "b"});
  ApiNode* unused = MaterialManager::GetMaterialNode(10000);
  ApiNode* used = MaterialManager::GetMaterialNode(10001);
  ApiNode* user = Make(2);
  // Gives the second node a consumer outside the set, which is what keeps it alive when its id
  // gets a new node.
  ASSERT_TRUE(user->connectTo(59, used));
  Import("/a/first.vxs", {"a2", "b2"});
  EXPECT_TRUE(testing::isDestroyed(unused));
  EXPECT_FALSE(testing::isDestroyed(used));
  EXPECT_NE(MaterialManager::GetMaterialNode(10001), used);
  EXPECT_EQ(NameOf(10001), "b2");
}

TEST_F(VxsLoaderTest, SameFileNameInOtherFoldersIsAnotherSet) {
  auto one = Import("/a/scene.vxs", {"a"});
  auto two = Import("/b/scene.vxs", {"b"});
  // Sets are told apart by full path, so an equal name does not merge them.
  ASSERT_NE(one, two);
  EXPECT_EQ(one->name, two->name);
  EXPECT_NE(one->category, two->category);
  EXPECT_EQ(Loader().GetSets().size(), 2u);
}

TEST_F(VxsLoaderTest, CreateReturnsTheExistingSetUnrenamed) {
  auto set = VxsMaterialSet::Create("first", "/a/first.vxs");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(VxsMaterialSet::Create("renamed", "/a/first.vxs"), set);
  EXPECT_EQ(set->name, "first");
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10002);
}

TEST_F(VxsLoaderTest, NoMaterialsChangeNothing) {
  // A default-constructed value is JSON null, not an empty array.
  Json::Value none;
  Loader().AddExisting("/a/empty.vxs", none);
  EXPECT_EQ(Loader().FindSet("/a/empty.vxs"), nullptr);
  EXPECT_EQ(Loader().GetNextSlot(), 10000);
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10001);
}

TEST_F(VxsLoaderTest, CleaningStartsIdsAgainButNotCategories) {
  Import("/a/first.vxs", {"a", "b"});
  MaterialManager::CleanMaterials();
  EXPECT_TRUE(Loader().GetSets().empty());
  // The set went with the cleaning, so the same path makes a new one: its id is 10000 again, but
  // its category moves on to 10002.
  auto set = Import("/a/first.vxs", {"c"});
  EXPECT_EQ(set->indices, (std::vector<int>{10000}));
  EXPECT_EQ(set->category, 10002);
}

TEST_F(VxsLoaderTest, UnbuildableMaterialKeepsItsRecord) {
  Json::Value records(Json::arrayValue);
  records.append(RecordOf("good"));
  Json::Value bad = RecordOf("bad");
  bad["type"] = 0;  // no node of this type
  records.append(bad);
  Loader().AddExisting("/a/mixed.vxs", records);
  auto set = Loader().FindSet("/a/mixed.vxs");
  ASSERT_NE(set, nullptr);
  // The record that builds no node still uses up an id.
  EXPECT_EQ(set->indices, (std::vector<int>{10000, 10001}));
  EXPECT_EQ(NameOf(10000), "good");
  EXPECT_FALSE(MaterialManager::GetMaterialRecord(10001).isNull());
  EXPECT_EQ(MaterialManager::GetMaterialNode(10001), nullptr);
}

TEST_F(VxsLoaderTest, LibraryIdsNeverReachTheSceneRange) {
  // Fill the range up to its last id through one large set (of records
  // that build no node, which keeps it quick).
  Json::Value many(Json::arrayValue);
  Json::Value record = RecordOf("filler");
  record["type"] = 0;
  // One record short of the whole range: 9999 records take 10000 to 19998 and leave only 19999
  // free.
  for (int i = 0; i < VxsMaterialLoader::kEndSlot - VxsMaterialLoader::kFirstSlot - 1; ++i) many.append(record);
  Loader().AddExisting("/a/many.vxs", many);
  ASSERT_EQ(Loader().GetNextSlot(), 19999);

  // Two records compete for one id: the first gets 19999, the second is dropped and leaves no
  // record at 20000.
  auto set = Import("/a/last.vxs", {"fits", "no room"});
  EXPECT_EQ(set->indices, (std::vector<int>{19999}));
  EXPECT_EQ(Loader().GetNextSlot(), 20000);
  EXPECT_TRUE(MaterialManager::GetMaterialRecord(20000).isNull());
  EXPECT_EQ(Loader().TakeNextSlot(), -1);
}

}  // namespace
}  // namespace Vorlux
