// The entity registry against an ordered map doing the same: adds that wait
// for their batch, replacements within one batch and across batches,
// erasures, clears, the instance count and the iteration, with ids that
// cluster so that probe runs are long and erasures shift them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "sketchup/entity.h"
#include "sketchup/entity_registry.h"

namespace Vorlux {
namespace {

struct TestEntity : Entity {
  TestEntity(int id, int type) : Entity(id, type) {}
};

std::shared_ptr<Entity> Make(int id, bool instance) {
  return std::make_shared<TestEntity>(id, instance ? Entity::kInstance : Entity::kDefinition);
}

// Every answer the registry gives, checked against the model.
void ExpectSame(EntityRegistry& registry, std::map<int, std::shared_ptr<Entity>> const& model, int max_id) {
  size_t instances = 0;
  for (auto const& entry : model) instances += entry.second->IsInstance();
  ASSERT_EQ(registry.Size(), model.size());
  ASSERT_EQ(registry.InstanceCount(), instances);
  for (int id = -3; id <= max_id; ++id) {
    auto it = model.find(id);
    Entity* expected = it == model.end() ? nullptr : it->second.get();
    ASSERT_EQ(registry.Find(id), expected) << id;
    ASSERT_EQ(registry.Get(id).get(), expected) << id;
  }
  std::set<int> seen;
  for (auto const& entry : registry) {
    ASSERT_TRUE(seen.insert(entry.first).second) << "visited twice: " << entry.first;
    auto it = model.find(entry.first);
    ASSERT_NE(it, model.end()) << entry.first;
    ASSERT_EQ(entry.second, it->second) << entry.first;
  }
  ASSERT_EQ(seen.size(), model.size());
}

TEST(EntityRegistryTest, AnswersAsAnOrderedMapThroughAnyMixOfChanges) {
  struct Case {
    char const* what;
    int ids;          // ids drawn from 0 .. ids-1 (times `stride`)
    int stride;       // clustered ids hash alike more often
    int reads_every;  // a read after this many steps (settles the waiting adds)
    int erase_share;  // of 8 steps, how many erase
    int steps;
  };
  const Case cases[] = {
      {"few ids, a read after every step", 300, 1, 1, 3, 3000},
      {"long waits: batches of thousands", 50000, 1, 20000, 1, 60000},
      {"replacements within one batch", 2000, 1, 9000, 0, 30000},
      {"strided ids", 3000, 64, 500, 2, 20000},
      {"negative and large ids", 4000, -524287, 3000, 2, 20000},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(11);
    EntityRegistry registry;
    std::map<int, std::shared_ptr<Entity>> model;
    int max_id = 0;
    for (int step = 1; step <= c.steps; ++step) {
      int const id = static_cast<int>(rng() % static_cast<unsigned>(c.ids)) * c.stride;
      if (id > max_id) max_id = id;
      if (static_cast<int>(rng() % 8) < c.erase_share) {
        registry.Erase(id);
        model.erase(id);
      } else if (rng() % 16 == 0) {
        registry.Set(id, nullptr);  // a null entity erases
        model.erase(id);
      } else {
        std::shared_ptr<Entity> entity = Make(id, rng() % 4 != 0);
        registry.Set(id, entity);
        model[id] = entity;
      }
      if (step % c.reads_every == 0) {
        int const probe = static_cast<int>(rng() % static_cast<unsigned>(c.ids)) * c.stride;
        auto it = model.find(probe);
        ASSERT_EQ(registry.Find(probe), it == model.end() ? nullptr : it->second.get()) << probe;
      }
    }
    if (c.stride > 0) {
      ExpectSame(registry, model, max_id);
    } else {
      for (auto const& entry : model) ASSERT_EQ(registry.Find(entry.first), entry.second.get());
      ASSERT_EQ(registry.Size(), model.size());
    }
    registry.Clear();
    model.clear();
    ExpectSame(registry, model, 10);
  }
}

// The registry owns its entities: an entity it replaced, erased or cleared
// is released by the next read at the latest, and one it holds is not.
TEST(EntityRegistryTest, ReleasesWhatItNoLongerHolds) {
  EntityRegistry registry;
  std::weak_ptr<Entity> first, second, kept;
  {
    std::shared_ptr<Entity> a = Make(7, true), b = Make(7, true), c = Make(8, false);
    first = a;
    second = b;
    kept = c;
    registry.Set(7, a);
    registry.Set(8, c);
    registry.Set(7, b);  // replaces `a` before either was read
  }
  EXPECT_EQ(registry.Find(7), second.lock().get());
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(registry.InstanceCount(), 1u);

  registry.Erase(7);
  EXPECT_TRUE(second.expired());
  registry.Set(9, Make(9, true));
  registry.Clear();
  EXPECT_TRUE(kept.expired());
  EXPECT_EQ(registry.Find(9), nullptr);
}

}  // namespace
}  // namespace Vorlux
