// Typed attribute storage: every attribute type reads back what was
// written, by id and by index; refused writes change nothing.
#include "engine_fixture.h"

using namespace Vorlux;

// Each case makes fresh nodes through the fixture, writes through the typed setters and compares
// what the getters return. The last argument of a setter decides when the write takes effect:
// false leaves it pending, true evaluates the node at once, which also commits what was pending. A
// case therefore has to end a series of pending writes with an evaluation before it reads. The
// last case also checks the log that the engine's testing hooks keep of array writes.
TEST_F(EngineTest, EveryAttributeTypeRoundTrips) {
  ApiNode* mesh = make(1);
  ApiNode* transform = make(29);
  ApiNode* group = make(3);
  ASSERT_TRUE(mesh->set(40, false, false));
  ASSERT_TRUE(mesh->set(161, 3, false));
  ASSERT_TRUE(mesh->set(41, 12.5f, false));
  ASSERT_TRUE(mesh->set(34, "/models/a b.obj", false));
  ASSERT_TRUE(transform->set(171, gIdentityMatrixF, true));
  ASSERT_TRUE(mesh->setArray(120, std::vector<int32_t>{0, 1, 2}, false));
  ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>{"mat_1"}, false));
  ASSERT_TRUE(group->set(113, 3, true));
  // Commits the mesh's writes, all left pending above. The transform and the group need no such
  // call because their writes passed true.
  mesh->evaluate();

  // Starts as the opposite of the stored value, so a read that reports success without filling its
  // output is caught.
  bool smooth = true;
  EXPECT_TRUE(mesh->get(40, smooth));
  EXPECT_FALSE(smooth);
  EXPECT_EQ(mesh->getInt(161), 3);
  EXPECT_EQ(mesh->getFloat(41), 12.5f);
  EXPECT_STREQ(mesh->getString(34), "/models/a b.obj");
  EXPECT_EQ(transform->getMatrix(171), gIdentityMatrixF);
  EXPECT_EQ(mesh->getIntArray(120).values(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(mesh->getStringArray(63).values(), (std::vector<std::string>{"mat_1"}));
  // From here the same attribute is reached by index. Id to index to id, and index to name to id,
  // must both come back to 34.
  uint32_t ix = mesh->attrIx(34);
  EXPECT_EQ(mesh->attrIdIx(ix), 34);
  EXPECT_EQ(mesh->attrTypeIx(ix), AT_STRING);
  EXPECT_STREQ(mesh->getStringIx(ix), "/models/a b.obj");
  EXPECT_EQ(mesh->attrId(mesh->attrNameIx(ix)), 34);
  EXPECT_TRUE(mesh->attrInfo(190)->mIsArray);
}

// A scatter's placements are rewritten whole, longer or shorter each time:
// each write leaves exactly its own values, whatever the array held before.
TEST_F(EngineTest, ArraysRewrittenLongerOrShorterHoldTheLatestValues) {
  ApiNode* scatter = make(5);
  // Entry k is the identity with seed + k in one cell: count 3 and seed 3000 give 3000, 3001 and
  // 3002. No two rounds share a value, so an entry left over from an earlier round shows up.
  auto matrices = [](size_t count, float seed) {
    std::vector<Matrix<float>> out(count, gIdentityMatrixF);
    for (size_t k = 0; k < count; ++k) out[k].m[0][3] = seed + float(k);
    return out;
  };
  // The order matters, since one node takes all the sizes: it grows by little (5 to 6, 40 to 41),
  // empties, refills from empty, and shrinks and grows by a lot.
  for (size_t count : {3u, 5u, 6u, 0u, 2u, 40u, 41u, 7u, 100u}) {
    std::vector<Matrix<float>> values = matrices(count, float(count) * 1000);
    std::vector<int32_t> ids(count);
    for (size_t k = 0; k < count; ++k) ids[k] = int32_t(count + k);
    ASSERT_TRUE(scatter->setArray(170, values.data(), values.size(), false));
    // Evaluating with the ids also commits the matrices left pending one line up, so both arrays
    // can be read back.
    ASSERT_TRUE(scatter->setArray(279, ids.data(), ids.size(), true));
    EXPECT_EQ(scatter->getMatrixArray(170).values(), values) << count;
    EXPECT_EQ(scatter->getIntArray(279).values(), ids) << count;
    EXPECT_EQ(scatter->attrSize(170), count);
  }
}

TEST_F(EngineTest, RefusedWritesChangeNothingAndFailedReadsAreVisible) {
  ApiNode* image = make(34);
  EXPECT_FALSE(image->set(113, 4, true)) << "unknown id";
  EXPECT_FALSE(image->set(34, 1.5f, true)) << "number into text";
  EXPECT_FALSE(image->setArray(34, std::vector<int32_t>{1}, true)) << "wrong element type";
  EXPECT_STREQ(image->getString(34), "");
  bool value = true;
  EXPECT_FALSE(image->get(40, value));
  EXPECT_TRUE(value);
  EXPECT_EQ(image->attrId("no such attribute"), kAttrUnknown);
  // An unknown name yields an id that setters refuse, so an unchecked lookup cannot write to some
  // other attribute.
  EXPECT_FALSE(image->set(image->attrId("no such attribute"), true, true));
}

TEST_F(EngineTest, NumbersConvertAndScalarsFillVectors) {
  ApiNode* value = make(31);
  ASSERT_TRUE(value->setIx(0, 0.5f, true));
  EXPECT_EQ(value->getFloat3Ix(0), (Vec3<float>{0.5f, 0.5f, 0.5f}));
  // Two components replace only x and y. The z of 0.5 expected next is left from the scalar write
  // above, so the two writes must stay in this order.
  ASSERT_TRUE(value->setIx(0, Vec2<float>{1, 2}, true));
  EXPECT_EQ(value->getFloat3(185), (Vec3<float>{1, 2, 0.5f}));
  ApiNode* colour = make(33);
  EXPECT_EQ(colour->attrIdIx(0), 185);
}

// The benchmarks tell a caller's time from the engine's by this meter and
// replay exactly its writes: every array setter form is logged, refused
// writes too, and nothing while it is off.
TEST_F(EngineTest, ArrayWriteMeterLogsEveryArrayWriteWhileOn) {
  ApiNode* scatter = make(5);
  std::vector<Matrix<float>> values(4, gIdentityMatrixF);
  std::vector<int32_t> ids{1, 2, 3};
  // Written before the meter is on, so it must be missing from the log: 3 calls are expected
  // below, not 4.
  ASSERT_TRUE(scatter->setArray(170, values.data(), values.size(), false));
  Vorlux::testing::meterArrayWrites(true);
  ASSERT_TRUE(scatter->setArray(170, values.data(), values.size(), false));
  ASSERT_TRUE(scatter->setArray(279, std::vector<int32_t>(ids), true));
  EXPECT_FALSE(scatter->setArray(170, ids.data(), ids.size(), true)) << "wrong element type";
  Vorlux::testing::ArrayWriteLog log = Vorlux::testing::takeArrayWriteLog();
  EXPECT_EQ(log.calls, 3u);
  // Four matrices from the first metered write, then three ids twice: once accepted, once refused.
  // A refused write counts with the bytes it offered.
  EXPECT_EQ(log.bytes, 4 * sizeof(Matrix<float>) + 2 * 3 * sizeof(int32_t));
  ASSERT_EQ(log.writes.size(), 3u);
  EXPECT_EQ(log.writes[0].item, Vorlux::testing::itemId(scatter));
  EXPECT_EQ(log.writes[0].attribute, AttributeId(170));
  EXPECT_EQ(log.writes[0].count, 4u);
  EXPECT_FALSE(log.writes[0].evaluate);
  EXPECT_EQ(log.writes[1].attribute, AttributeId(279));
  EXPECT_TRUE(log.writes[1].evaluate);
  EXPECT_TRUE(Vorlux::testing::takeArrayWriteLog().writes.empty()) << "a take empties the log";
  Vorlux::testing::meterArrayWrites(false);
  ASSERT_TRUE(scatter->setArray(170, values.data(), values.size(), false));
  EXPECT_EQ(Vorlux::testing::takeArrayWriteLog().calls, 0u);
}
