// Change events: queued by changes, delivered by update(), filtered by the
// observation's mask, and ended by every form of stopObserving.
#include <functional>

#include "engine_fixture.h"

using namespace Vorlux;

namespace {

// Keeps a copy of each delivered event in order. The callback is static, so the recorder itself
// travels as the observer's user pointer and must stay alive as long as events can be delivered.
struct Recorder {
  std::vector<ApiChangeManager::ChangeEvent> events;
  static void OnChange(ApiChangeManager::ChangeEvent const& e, void* user) {
    static_cast<Recorder*>(user)->events.push_back(e);
  }
};

}  // namespace

class ChangeEventsTest : public EngineTest {
 protected:
  Recorder recorder;
  ApiChangeManager::Observer observer{&Recorder::OnChange, &recorder};

  // Reduces the events to their type values, so one comparison checks number, order and kind
  // together.
  std::vector<uint32_t> types() const {
    std::vector<uint32_t> t;
    for (auto const& e : recorder.events) t.push_back(e.mType);
    return t;
  }
};

TEST_F(ChangeEventsTest, EventsWaitForUpdateAndFollowTheMask) {
  ApiNode* colour = make(33);
  ASSERT_TRUE(ApiChangeManager::observeApiItem(colour, observer, ApiChangeManager::ChangeEvent::ITEM_VALUE_CHANGED));
  colour->set(185, Vec3<float>{1, 0, 0}, true);
  // Both changes are made before update, yet one event arrives. The named mask constant comes back
  // as type 32, the value the later tests pass directly.
  colour->setName("red");  // not in the mask
  EXPECT_TRUE(recorder.events.empty());
  ApiChangeManager::update();
  ASSERT_EQ(types(), (std::vector<uint32_t>{32}));
  EXPECT_EQ(recorder.events[0].mChangedItem, colour);
  EXPECT_EQ(recorder.events[0].mChangedAttribute, 185);
}

TEST_F(ChangeEventsTest, PendingWritesRaiseTheirEventAtEvaluate) {
  ApiNode* colour = make(33);
  ApiChangeManager::observeApiItem(colour, observer, 32);
  // Passing false leaves the write pending, so the first update has nothing to deliver. evaluate
  // applies the value and queues the event, and it still takes a second update to bring it out.
  colour->set(185, Vec3<float>{1, 0, 0}, false);
  ApiChangeManager::update();
  EXPECT_TRUE(recorder.events.empty());
  colour->evaluate();
  ApiChangeManager::update();
  EXPECT_EQ(types(), (std::vector<uint32_t>{32}));
}

// Writes left pending are committed by the next evaluation: one event per
// attribute, in the order of the first writes, however often each was
// written and however many there are. One node takes every case in turn, so
// that each case also follows a longer or shorter one.
TEST_F(ChangeEventsTest, PendingWritesCommitOnceEachInFirstWriteOrder) {
  ApiNode* mesh = make(1);
  ApiChangeManager::observeApiItem(mesh, observer, 32);
  struct Case {
    std::vector<AttributeId> writes;  // int arrays and int singles of a mesh
    std::vector<AttributeId> events;
  };
  std::vector<Case> const cases = {
      {{189}, {189}},
      {{189, 189}, {189}},
      {{120, 189, 120}, {120, 189}},
      {{189, 120, 115}, {189, 120, 115}},
      {{115, 189, 120, 120, 189, 161, 119, 115, 153}, {115, 189, 120, 161, 119, 153}},
      {{119, 114}, {119, 114}},
      {{189, 120, 115, 119, 114, 161, 153, 162, 280}, {189, 120, 115, 119, 114, 161, 153, 162, 280}},
      {{161}, {161}},
  };
  int32_t value = 0;
  for (Case const& c : cases) {
    recorder.events.clear();
    for (AttributeId id : c.writes) {
      ++value;
      bool written = mesh->attrInfo(id)->mIsArray ? mesh->setArray(id, &value, 1, false) : mesh->set(id, value, false);
      ASSERT_TRUE(written) << id;
    }
    ApiChangeManager::update();
    EXPECT_TRUE(recorder.events.empty()) << "nothing before the evaluation";
    mesh->evaluate();
    ApiChangeManager::update();
    std::vector<AttributeId> attrs;
    for (auto const& e : recorder.events) attrs.push_back(e.mChangedAttribute);
    EXPECT_EQ(attrs, c.events) << "case of " << c.writes.size() << " writes";
    // Nothing stays pending.
    recorder.events.clear();
    mesh->evaluate();
    ApiChangeManager::update();
    EXPECT_TRUE(recorder.events.empty());
  }
  // The last write of a series may commit it (a scatter's matrices and ids).
  recorder.events.clear();
  ASSERT_TRUE(mesh->setArray(120, &value, 1, false));
  ASSERT_TRUE(mesh->setArray(189, &value, 1, false));
  ASSERT_TRUE(mesh->setArray(115, &value, 1, true));
  ApiChangeManager::update();
  std::vector<AttributeId> attrs;
  for (auto const& e : recorder.events) attrs.push_back(e.mChangedAttribute);
  EXPECT_EQ(attrs, (std::vector<AttributeId>{120, 189, 115}));
}

TEST_F(ChangeEventsTest, UserEditOfADaylightValueReachesTheValueNodeObserver) {
  ApiNode* rt = make(56);
  ApiNode* daylight = rt->createInternal(43, 14, true, true);
  // The observation sits on the node behind pin 120, while the edit below names the daylight and
  // the pin. The event therefore shows that a user edit of a pin lands on the node feeding it.
  ApiChangeManager::observeApiItem(daylight->inputNode(120), observer, 32);
  ASSERT_TRUE(vt::simulateUserSetPinValue(daylight, 120, 0.25f));
  vt::deliverPendingEvents();
  EXPECT_EQ(types(), (std::vector<uint32_t>{32}));
  EXPECT_EQ(daylight->getPinFloat(120), 0.25f);
}

TEST_F(ChangeEventsTest, EditsOfInternalValuesReachObserversOfTheirOwners) {
  ApiNode* daylight = make(14);
  ApiNode* sun = daylight->inputNode(231);
  // Here the observed node is the owner of the edited pin, not the value node behind it. The event
  // must name sun as the changed item, although the edit goes through its pin 91.
  ApiChangeManager::observeApiItem(sun, observer, 32);
  ASSERT_TRUE(vt::simulateUserSetPinValue(sun, 91, 51.5f));
  ApiChangeManager::update();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].mChangedItem, sun);
  EXPECT_EQ(sun->getPinFloat(91), 51.5f);
}

TEST_F(ChangeEventsTest, DeletionIsDeliveredOnceAndEndsTheObservation) {
  ApiNode* material = make(17);
  ApiChangeManager::observeApiItem(material, observer, ApiChangeManager::ChangeEvent::ITEM_DELETE);
  ASSERT_TRUE(vt::simulateUserDelete(material));
  ApiChangeManager::update();
  // ITEM_DELETE arrives as type 2. The event still names the root graph as owner, although the
  // material has already been taken out of it.
  ASSERT_EQ(types(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(recorder.events[0].mOwner, root());
  EXPECT_FALSE(ApiChangeManager::isObserving(material, observer));
  // A second update with nothing new must leave the count at 1: a delivered event is gone from the
  // queue.
  ApiChangeManager::update();
  EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(ChangeEventsTest, AGraphsObserversHearOfEverythingDeletedWithIt) {
  ApiNodeGraph* graph = ApiNodeGraph::create(1, root());
  ApiNode* a = ApiNode::create(17, graph, false);
  ApiNode* b = ApiNode::create(17, graph, false);
  ApiChangeManager::observeApiItem(graph, observer, ApiChangeManager::ChangeEvent::ITEM_DELETE);
  ASSERT_TRUE(vt::simulateUserDelete(graph));
  ApiChangeManager::update();
  // One observation on the graph yields three events: the two nodes in creation order, then the
  // graph. The nodes' event names the graph as owner and the graph's own event names the root, so
  // contents are reported before their container.
  ASSERT_EQ(types(), (std::vector<uint32_t>{2, 2, 2}));
  std::vector<ApiItem*> deleted;
  for (auto const& e : recorder.events) deleted.push_back(e.mChangedItem);
  EXPECT_EQ(deleted, (std::vector<ApiItem*>{a, b, graph}));
  EXPECT_EQ(recorder.events[0].mOwner, graph);
  EXPECT_EQ(recorder.events[2].mOwner, root());
}

TEST_F(ChangeEventsTest, StopObservingEndsItemObserverOrEverything) {
  ApiNode* a = make(33);
  ApiNode* b = make(33);
  Recorder other;
  ApiChangeManager::Observer second{&Recorder::OnChange, &other};
  // Two nodes times two observers makes four separate observations, which the three forms of
  // stopObserving then take away in different ways.
  auto observeAll = [&] {
    for (ApiNode* n : {a, b}) {
      ApiChangeManager::observeApiItem(n, observer, 32);
      ApiChangeManager::observeApiItem(n, second, 32);
    }
  };
  // Clears both recorders first, so each round counts its own events alone. With everything
  // observed, a round would give each recorder two events, one per node.
  auto change = [&] {
    recorder.events.clear();
    other.events.clear();
    a->set(185, 0.5f, true);
    b->set(185, 0.25f, true);
    ApiChangeManager::update();
  };

  observeAll();
  // Ends one pairing of item and observer. The first observer still hears b, giving 1, and the
  // second still hears both nodes, giving 2.
  ApiChangeManager::stopObserving(a, observer);
  change();
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(other.events.size(), 2u);

  // Without an item, the observer is dropped from every node, so its count falls from 2 to 0. The
  // first observer keeps its remaining observation of b.
  ApiChangeManager::stopObserving(second);
  change();
  EXPECT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(other.events.size(), 0u);

  // Sets up all observations again, so that the silence after the call without arguments is due to
  // that call and not to the earlier stops.
  observeAll();
  ApiChangeManager::stopObserving();
  change();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(other.events.empty());
}

// Every way an observation ends leaves the item as if it had never been
// observed: observed again, it hears its changes again, once; and
// observing it again with another mask replaces the observation (one stop
// ends it). (Events about items nobody observes are dropped on a count
// kept per item: these are the count's ways up and down.)
TEST_F(ChangeEventsTest, ObservingAgainAfterEachKindOfStopDeliversOnce) {
  ApiNode* colour = make(33);
  auto observe = [&] { ASSERT_TRUE(ApiChangeManager::observeApiItem(colour, observer, 32)); };
  auto heard = [&] {
    recorder.events.clear();
    colour->set(185, 0.5f, true);
    colour->set(185, 0.25f, true);
    ApiChangeManager::update();
    return recorder.events.size();
  };
  struct Stop {
    char const* what;
    std::function<void()> stop;
  };
  std::vector<Stop> const stops = {
      {"item and observer", [&] { ApiChangeManager::stopObserving(colour, observer); }},
      {"observer", [&] { ApiChangeManager::stopObserving(observer); }},
      {"everything", [] { ApiChangeManager::stopObserving(); }},
      {"mask replaced, then item and observer",
       [&] {
         ApiChangeManager::observeApiItem(colour, observer, 32 | 16);
         ApiChangeManager::stopObserving(colour, observer);
       }},
  };
  for (Stop const& s : stops) {
    observe();
    EXPECT_EQ(heard(), 2u) << s.what;
    s.stop();
    EXPECT_EQ(heard(), 0u) << s.what;
  }
  observe();
  EXPECT_EQ(heard(), 2u) << "observed again after every stop";

  // An observation that ended with its item's deletion: a new item is
  // heard of only once observed.
  ApiNode* doomed = make(33);
  ApiChangeManager::observeApiItem(doomed, observer, ApiChangeManager::ChangeEvent::ITEM_DELETE);
  doomed->destroy();
  ApiChangeManager::update();
  ApiNode* fresh = make(33);
  recorder.events.clear();
  fresh->set(185, 0.5f, true);
  ApiChangeManager::update();
  EXPECT_TRUE(recorder.events.empty());
  ApiChangeManager::observeApiItem(fresh, observer, 32);
  fresh->set(185, 0.25f, true);
  ApiChangeManager::update();
  EXPECT_EQ(recorder.events.size(), 1u);
}

namespace {
// The callback dereferences this pointer, so a test must set it before update delivers anything.
ApiChangeManager::Observer* gSelfStopping = nullptr;
int gCalls = 0;
void StopInsideCallback(ApiChangeManager::ChangeEvent const&, void*) {
  ++gCalls;
  ApiChangeManager::stopObserving(*gSelfStopping);
}
}  // namespace

TEST_F(ChangeEventsTest, ACallbackMayStopObservingDuringDelivery) {
  ApiChangeManager::Observer stopper{&StopInsideCallback, nullptr};
  gSelfStopping = &stopper;
  gCalls = 0;
  ApiNode* n = make(33);
  // The mask holds a second bit besides 32, and two changes are made before update. A count of 1
  // means that stopping inside the first call also holds back whatever is still queued for this
  // observer.
  ApiChangeManager::observeApiItem(n, stopper, 32 | 64);
  n->set(185, 0.5f, true);
  n->setName("x");
  ApiChangeManager::update();
  EXPECT_EQ(gCalls, 1);
}
