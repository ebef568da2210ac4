// Links, look-through of linker nodes, destinations, default inputs and the
// dynamic pins that follow attributes and linked geometry.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace Vorlux;

// Builds small graphs with the EngineTest fixture and checks what links do to them. Nodes are made
// by type number, linked by pin id, name or index, then read back from both ends: the input's
// node, directly or through linkers, and the source's list of users. Middle tests cover nodes
// whose inputs depend on an attribute or on linked geometry, where a change made without
// evaluation stays pending until the node is evaluated. One of them replays a long sequence of
// slot lists against a simple model of the naming rule. The last tests write values to pins and
// check the node that holds them.
TEST_F(EngineTest, ConnectedNodeIsDirectInputNodeLooksThroughLinkers) {
  ApiNode* material = make(17);
  ApiNode* link = make(30007);
  ApiNode* link2 = make(30007);
  ApiNode* map = make(2);
  ASSERT_TRUE(link->connectTo(82, material, true, false));
  ASSERT_TRUE(link2->connectTo(82, link, true, false));
  ASSERT_TRUE(map->connectTo(59, link2, true, false));
  // The chain is map, link2, link, material. connectedNode stops at the direct neighbour, link2,
  // while inputNode passes both linkers and ends at the material.
  EXPECT_EQ(map->connectedNode(59), link2);
  EXPECT_EQ(map->inputNode(59), material);
  EXPECT_EQ(map->inputNodeIx(0), material);
  EXPECT_EQ(link->pinIdIx(0), 82);
}

TEST_F(EngineTest, ConnectByIdNameAndIndexReplacesAndUnlinks) {
  ApiNode* rt = make(56);
  ApiNode* group = make(3);
  ApiNode* other = make(3);
  ASSERT_TRUE(rt->connectTo(111, group, true, false));
  EXPECT_EQ(rt->connectedNode("mesh"), group);
  ASSERT_TRUE(rt->connectTo("mesh", other, true, false));
  EXPECT_EQ(rt->connectedNodeIx(rt->pinIx(111)), other);
  // Replacing the link must also clear the old source's side, so group lists no users although
  // nothing unlinked it explicitly.
  ApiNodeArray users;
  group->destinationNodes(users);
  EXPECT_TRUE(users.empty());
  // Linking to nullptr is the way to unlink and counts as success, unlike an unknown pin name or
  // id below, which returns false.
  ASSERT_TRUE(rt->connectToIx(rt->pinIx(111), nullptr, true, false));
  EXPECT_EQ(rt->connectedNode(111), nullptr);
  EXPECT_FALSE(rt->connectTo("no such pin", group, true, false));
  EXPECT_FALSE(rt->connectTo(kPinUnknown, group, true, false));
}

TEST_F(EngineTest, ConnectRefusesWhatWouldBreakTheGraph) {
  ApiNode* a = make(30007);
  ApiNode* b = make(30007);
  ASSERT_TRUE(b->connectTo(82, a, true, false));
  // b already takes its input from a, so feeding b into a would close a loop of two nodes.
  EXPECT_FALSE(a->connectTo(82, b, true, false)) << "cycle";
  EXPECT_FALSE(a->connectTo(82, a, true, false)) << "self";
  ApiNode* material = make(16);
  // createInternal makes a node owned by pin 30 of the material. Such a node belongs to that one
  // pin and cannot serve as the source of another link.
  ApiNode* internal = material->createInternal(30, 33, true, true);
  EXPECT_FALSE(a->connectTo(82, internal, true, false)) << "pin-owned source";
  ApiRootNodeGraph* other = ApiRootNodeGraph::create(3080100);
  ApiNode* foreign = ApiNode::create(17, other, true);
  EXPECT_FALSE(a->connectTo(82, foreign, true, false)) << "another root graph";
  // This second root was made by the test itself, so the test destroys it, and the foreign node is
  // not used afterwards.
  other->destroy();
}

// The cycle check meets in the middle (up from the source, down from the
// target); it must still find a cycle at the end of a long chain whose
// nodes have other users too, and never refuse a link that closes none.
TEST_F(EngineTest, ConnectRefusesCyclesAlongLongBranchedChains) {
  // Length 2 is the shortest loop that is not a self link, 3 puts one node between the ends, and
  // 40 makes the search go far.
  for (int length : {2, 3, 40}) {
    std::vector<ApiNode*> chain{make(30007)};
    for (int k = 1; k < length; ++k) {
      ApiNode* next = make(30007);
      // Each new node takes the previous one as input, so front is the deepest source and back the
      // last user. With length 3, linking front's input to back would close a loop of three.
      ASSERT_TRUE(next->connectTo(82, chain.back(), true, false));
      ApiNode* side = make(30007);  // another user of the same node
      ASSERT_TRUE(side->connectTo(82, next, true, false));
      chain.push_back(next);
    }
    EXPECT_FALSE(chain.front()->connectTo(82, chain.back(), true, false)) << "cycle of " << length;
    // A refused link must leave the input as it was, here empty.
    EXPECT_EQ(chain.front()->connectedNode(82), nullptr) << length;
    // The same chain still accepts links at both ends when the other node is fresh: a new user on
    // top of back, and a new source below front. Neither closes a loop.
    EXPECT_TRUE(make(30007)->connectTo(82, chain.back(), true, false)) << length;
    EXPECT_TRUE(chain.front()->connectTo(82, make(30007), true, false)) << length;
  }
}

TEST_F(EngineTest, DestinationNodesListEveryLinkWithItsPinName) {
  ApiNode* mesh = make(1);
  ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>{"mat_1", "mat_2"}, true));
  ApiNode* map = make(2);
  map->connectTo(59, mesh, true, false);
  // The slot inputs exist only once the map has been evaluated with its geometry: index 0 is the
  // geometry, 1 is mat_1 and 2 is mat_2.
  map->evaluate();
  ApiNode* material = make(17);
  ApiNode* link = make(30007);
  // The links are made in the order mat_2, linker, mat_1 on purpose: the list is expected in that
  // order, not sorted by pin index or grouped by node, so map appears at both ends of it.
  map->connectToIx(2, material, true, false);
  link->connectTo(82, material, true, false);
  map->connectToIx(1, material, true, false);

  ApiNodeArray nodes;
  ApiArray<std::string> pins;
  material->destinationNodes(nodes, pins);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0], map);
  EXPECT_EQ(pins[0], "mat_2");
  EXPECT_EQ(nodes[1], link);
  EXPECT_EQ(pins[1], "input");
  EXPECT_EQ(pins[2], "mat_1");
  // Re-linking by the reported name reaches the same pin.
  ApiNode* replacement = make(16);
  ASSERT_TRUE(map->connectTo(pins[0].c_str(), replacement, true, false));
  EXPECT_EQ(map->connectedNodeIx(2), replacement);
}

// A node's users stay in link order as they grow from one to many and
// shrink back, whichever is unlinked or destroyed; the node's destruction
// empties every pin that used it.
TEST_F(EngineTest, DestinationsKeepLinkOrderAsTheyGrowAndShrink) {
  ApiNode* material = make(17);
  std::vector<ApiNode*> links;
  auto users = [&] {
    ApiNodeArray nodes;
    material->destinationNodes(nodes);
    return std::vector<ApiNode*>(nodes.begin(), nodes.end());
  };
  for (int i = 0; i < 6; ++i) {
    links.push_back(make(30007));
    ASSERT_TRUE(links.back()->connectTo(82, material, true, false));
    EXPECT_EQ(users(), links) << i + 1 << " users";
  }
  struct Step {
    size_t index;  // in `links`
    bool destroy;  // else unlinked
  };
  for (Step const step : {Step{2, false}, Step{0, true}, Step{2, false}, Step{1, true}, Step{0, false}}) {
    ApiNode* gone = links[step.index];
    if (step.destroy)
      gone->destroy();
    else
      ASSERT_TRUE(gone->connectTo(82, nullptr, true, false));
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(step.index));
    EXPECT_EQ(users(), links) << "after " << (step.destroy ? "destroying" : "unlinking") << " user " << step.index;
  }
  ASSERT_EQ(links.size(), 1u);
  links.push_back(make(30007));
  ASSERT_TRUE(links.back()->connectTo(82, material, true, false));
  EXPECT_EQ(users(), links);
  material->destroy();
  for (ApiNode* link : links) EXPECT_EQ(link->connectedNode(82), nullptr);
}

TEST_F(EngineTest, ConfigureEmptyPinsLeavesGeometryEmpty) {
  // Created with false, the render target starts with empty inputs, which configureEmptyPins then
  // fills. Pin 111, the mesh, is the exception and stays empty, since there is no default geometry
  // to put there.
  ApiNode* rt = ApiNode::create(56, root(), false);
  EXPECT_EQ(rt->connectedNode(19), nullptr);
  rt->configureEmptyPins();
  EXPECT_EQ(rt->connectedNode(111), nullptr);
  for (PinId pin : {19, 43, 78, 89, 136, 311}) {
    ASSERT_NE(rt->connectedNode(pin), nullptr) << pin;
    // The defaults are owned by their pins, so they cannot be linked elsewhere as shared nodes.
    EXPECT_TRUE(rt->connectedNode(pin)->pinOwned());
  }
  EXPECT_EQ(rt->inputNode(19)->type(), 13);
  EXPECT_EQ(rt->getPinInt2(198), (Vec2<int32_t>{1024, 512}));
}

TEST_F(EngineTest, RenderTargetsShareOnePinOrder) {
  ApiNode* a = make(56);
  // b is created without default inputs. Its pin order must still match a's, or an index found on
  // one render target would address a different input on another.
  ApiNode* b = ApiNode::create(56, root(), false);
  ASSERT_EQ(a->pinCount(), b->pinCount());
  for (uint32_t i = 0; i < a->pinCount(); ++i) EXPECT_EQ(a->pinIdIx(i), b->pinIdIx(i));
}

TEST_F(EngineTest, GroupInputsFollowTheInputCount) {
  ApiNode* group = make(3);
  EXPECT_EQ(group->pinCount(), 1u);
  ASSERT_TRUE(group->set(113, 4, true));
  ASSERT_EQ(group->pinCount(), 4u);
  ApiNode* scatter = make(5);
  EXPECT_TRUE(group->connectToIx(3, scatter, true, false));
  // Without evaluation the new count is stored but the four inputs remain. evaluate then drops
  // indices 2 and 3, and the link at index 3 goes with its pin, so scatter is left without users.
  EXPECT_TRUE(group->set(113, 2, false));
  EXPECT_EQ(group->pinCount(), 4u) << "pending until evaluate";
  group->evaluate();
  EXPECT_EQ(group->pinCount(), 2u);
  ApiNodeArray users;
  scatter->destinationNodes(users);
  EXPECT_TRUE(users.empty());
}

TEST_F(EngineTest, MaterialMapSlotsFollowTheMeshAndKeepLinksByName) {
  ApiNode* mesh = make(1);
  mesh->setArray(63, std::vector<std::string>{"mat_1", "mat_2"}, false);
  mesh->evaluate();
  ApiNode* map = make(2);
  // With no geometry linked, the geometry input is the only pin.
  EXPECT_EQ(map->pinCount(), 1u);
  map->connectTo(59, mesh, true, false);
  map->evaluate();
  ASSERT_EQ(map->pinCount(), 3u);
  EXPECT_STREQ(map->pinNameIx(1), "mat_1");
  EXPECT_EQ(map->pinTypeIx(2), PT_MATERIAL);
  ApiNode* second = make(17);
  // Index 2 is mat_2. After mat_3 is appended the link must still be there, and the new input at
  // index 3 must start empty.
  map->connectToIx(2, second, true, false);

  mesh->setArray(63, std::vector<std::string>{"mat_1", "mat_2", "mat_3"}, true);
  map->evaluate();
  ASSERT_EQ(map->pinCount(), 4u);
  EXPECT_EQ(map->connectedNodeIx(2), second);
  EXPECT_EQ(map->connectedNodeIx(3), nullptr);
}

TEST_F(EngineTest, SlotPinNamesStayUniqueAndFindable) {
  struct Case {
    std::vector<std::string> slots;
    std::vector<std::string> pins;  // names of the slot inputs, index 1 on
  };
  // A slot named like a reserved or static name gets a number. In the third case "geometry" cannot
  // become "geometry 2", because a later slot has that very name, so it becomes "geometry 3" and
  // the later slot keeps its own.
  Case const cases[] = {
      {{"mat_1", "mat_2"}, {"mat_1", "mat_2"}},
      {{"geometry", "wood"}, {"geometry 2", "wood"}},  // pin 59 is "geometry"
      {{"geometry", "geometry 2"}, {"geometry 3", "geometry 2"}},
      {{"type", "name", ""}, {"type 2", "name 2", " 2"}},
  };
  for (Case const& c : cases) {
    ApiNode* mesh = make(1);
    mesh->setArray(63, std::vector<std::string>(c.slots), true);
    ApiNode* map = make(2);
    ASSERT_TRUE(map->connectTo(59, mesh, true, false));
    ASSERT_EQ(map->pinCount(), 1 + c.pins.size()) << c.slots[0];
    for (uint32_t i = 0; i < c.pins.size(); ++i) {
      EXPECT_EQ(map->pinNameIx(i + 1), c.pins[i]);
      // The label keeps the slot's original name even where the pin name had to change, so the
      // first pin of the second case is named "geometry 2" but labelled "geometry".
      EXPECT_EQ(map->pinLabelIx(i + 1), c.slots[i]);
      EXPECT_EQ(map->pinIx(c.pins[i].c_str()), i + 1) << c.pins[i];
    }
    // No slot may shadow the static input: looking up "geometry" still gives index 0.
    EXPECT_EQ(map->pinIx("geometry"), 0u);
  }
}

// Slot inputs keep names of every length (short ones are held in the pin,
// longer ones beside it), with their labels, through renames, slot changes
// that keep some inputs by name, and copies of the map.
TEST_F(EngineTest, SlotPinNamesOfEveryLengthKeepNameAndLabel) {
  std::string const twelve = "abcdefghijkl", thirteen = "abcdefghijklm";
  std::string const longName = "a slot name well past any short one";
  struct Case {
    std::vector<std::string> slots;
    std::vector<std::string> pins;  // names of the slot inputs, index 1 on
  };
  Case const cases[] = {
      {{twelve, thirteen, longName}, {twelve, thirteen, longName}},
      {{longName, "geometry", "type"}, {longName, "geometry 2", "type 2"}},
      {{"geometry", "geometry 2" + std::string(20, 'x')}, {"geometry 2", "geometry 2" + std::string(20, 'x')}},
      {{"", "abcdefghij"}, {" 2", "abcdefghij"}},  // the renamed name passes the short length
  };
  for (Case const& c : cases) {
    ApiNode* mesh = make(1);
    ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>(c.slots), true));
    ApiNode* map = make(2);
    ASSERT_TRUE(map->connectTo(59, mesh, true, false));
    ApiNode* scatter = make(5);
    ApiNode* copy = scatter->copyFrom(59, map, true);
    ASSERT_NE(copy, nullptr);
    for (ApiNode* node : {map, copy}) {
      ASSERT_EQ(node->pinCount(), 1 + c.pins.size()) << c.slots[0];
      for (uint32_t i = 0; i < c.pins.size(); ++i) {
        EXPECT_EQ(node->pinNameIx(i + 1), c.pins[i]);
        EXPECT_EQ(node->pinLabelIx(i + 1), c.slots[i]);
        EXPECT_EQ(node->pinIx(c.pins[i].c_str()), i + 1) << c.pins[i];
        ApiPinInfo const* info = node->pinInfoIx(i + 1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(std::string(info->mName), c.pins[i]);
        EXPECT_EQ(std::string(info->mLabel), c.slots[i]);
      }
    }
  }

  // Inputs whose long or short name survives a change of slots keep their
  // link; the names of the others follow.
  ApiNode* mesh = make(1);
  ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>{longName, "mat_1"}, true));
  ApiNode* map = make(2);
  ASSERT_TRUE(map->connectTo(59, mesh, true, false));
  ApiNode* wood = make(17);
  ApiNode* stone = make(17);
  ASSERT_TRUE(map->connectToIx(1, wood, true, false));
  ASSERT_TRUE(map->connectToIx(2, stone, true, false));
  std::vector<std::vector<std::string>> const steps = {
      {"mat_1", longName}, {thirteen, "mat_1", longName}, {"mat_1"}, {twelve, "mat_1", thirteen}, {longName, "mat_1"}};
  for (auto const& slots : steps) {
    ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>(slots), true));
    map->evaluate();
    ASSERT_EQ(map->pinCount(), 1 + slots.size());
    for (uint32_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(map->pinNameIx(i + 1), slots[i]);
      EXPECT_EQ(map->pinLabelIx(i + 1), slots[i]);
    }
  }
  EXPECT_EQ(map->connectedNodeIx(1), nullptr) << "the long-named input went away once";
  EXPECT_EQ(map->connectedNodeIx(2), stone) << "\"mat_1\" stayed all along";
}

namespace {

// The slot inputs a material map on `slots` has by the plain rule: the
// slots in order without repeats, each named after its slot unless that is
// "", "type", "name", the static "geometry" or an earlier input's name,
// which gets " 2" (" 3", ...) after it, avoiding every slot's own name too.
std::vector<std::string> PlainSlotPinNames(std::vector<std::string> const& raw) {
  std::vector<std::string> slots;
  for (std::string const& s : raw)
    if (std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
  // taken holds reserved names and names already handed out; used adds the own name of each slot.
  // Two sets are needed because a slot's own name is always in used and would otherwise collide
  // with itself.
  std::set<std::string> taken{"", "type", "name", "geometry"};
  std::set<std::string> used(taken);
  used.insert(slots.begin(), slots.end());
  std::vector<std::string> names;
  for (std::string const& slot : slots) {
    std::string name = slot;
    // The unchanged name is tested against taken, a numbered one against used. For the slots
    // "geometry" and "geometry 2", the first is taken, "geometry 2" is in used, and "geometry 3"
    // is free; the second slot is not in taken and stays as it is.
    for (int k = 2; name == slot ? taken.count(name) != 0 : used.count(name) != 0; ++k)
      name = slot + " " + std::to_string(k);
    used.insert(name);
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

struct PinsChangedCounter {
  int count = 0;
  // user is the counter given to the observer, so each map counts its own events.
  static void OnChange(ApiChangeManager::ChangeEvent const& e, void* user) {
    if (e.mType == ApiChangeManager::ChangeEvent::PINS_CHANGED) ++static_cast<PinsChangedCounter*>(user)->count;
  }
};

}  // namespace

// Maps re-evaluated over and over (the plug-in links every slot with
// evaluation) keep exactly the inputs the plain rule gives, through every
// kind of change of their geometry's slots: inputs whose name survives
// keep their link and label, the others are new and empty, and
// PINS_CHANGED comes exactly when the names changed.
TEST_F(EngineTest, SlotInputsFollowThePlainRuleThroughGeometryChanges) {
  std::vector<std::string> many;
  for (int i = 1; i <= 20; ++i) many.push_back("s" + std::to_string(i));
  std::vector<std::string> manyRepeated = many;
  // The second "s3" lands between s18 and s19. Being a repeat it adds no input, so this step must
  // look exactly like the one before it.
  manyRepeated.insert(manyRepeated.begin() + 18, "s3");
  std::vector<std::string> manyRenamed = many;
  // s18 gives way to "geometry", whose input is then named "geometry 2" in the middle of a long
  // list.
  manyRenamed[17] = "geometry";
  std::vector<std::vector<std::string>> const steps = {
      {"mat_1", "mat_2"},
      {"mat_1", "mat_2", "mat_3"},
      {"mat_2", "mat_1"},
      {"geometry", "wood"},
      {"geometry 2"},  // the name of the input "geometry" had
      {"geometry", "geometry 2"},
      {"type", "name", ""},
      {"type 2", "type"},
      {"a", "b", "a"},
      {"a", "b"},
      {"wood", "mat_1"},  // what the second mesh of the group holds
      {},
      many,
      manyRepeated,
      manyRenamed,
      {"s1", "s2"},
  };
  std::vector<std::vector<std::string>> sequence;
  // Each list comes twice in a row, so the second pass tests that nothing changes. The lists are
  // then replayed backwards, which turns additions into removals and the reverse.
  for (auto const& s : steps) sequence.insert(sequence.end(), {s, s});
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) sequence.insert(sequence.end(), {*it, *it});

  ApiNode* mesh = make(1);
  ApiNode* other = make(1);
  ASSERT_TRUE(other->setArray(63, std::vector<std::string>{"wood", "mat_1"}, true));
  ApiNode* group = make(3);
  ASSERT_TRUE(group->set(113, 2, true));
  // The changing mesh is input 0, so its slots come before those of the fixed mesh, in the order
  // that extra is appended below.
  ASSERT_TRUE(group->connectToIx(0, mesh, true, false));
  ASSERT_TRUE(group->connectToIx(1, other, true, false));

  // names, labels and links hold the state expected after the previous step. observer points at
  // events in the same object, so a Map must stay where it was built; copying it would leave the
  // copy reporting to the original's counter.
  struct Map {
    ApiNode* geometry = nullptr;
    std::vector<std::string> extra;  // slots the geometry adds after the mesh's
    ApiNode* node = nullptr;
    PinsChangedCounter events;
    ApiChangeManager::Observer observer{&PinsChangedCounter::OnChange, &events};
    std::vector<std::string> names, labels;
    std::vector<ApiNode*> links;
  };
  Map maps[2];
  maps[0].geometry = mesh;
  maps[1].geometry = group;
  maps[1].extra = {"wood", "mat_1"};
  for (Map& m : maps) {
    m.node = make(2);
    ASSERT_TRUE(m.node->connectTo(59, m.geometry, true, false));
    ASSERT_TRUE(ApiChangeManager::observeApiItem(m.node, m.observer, ApiChangeManager::ChangeEvent::PINS_CHANGED));
  }
  for (size_t step = 0; step < sequence.size(); ++step) {
    std::vector<std::string> const& slots = sequence[step];
    ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>(slots), true));
    for (Map& m : maps) {
      SCOPED_TRACE(::testing::Message() << "step " << step << (m.extra.empty() ? " on the mesh" : " on the group"));
      // The counter restarts for each step, before the call that may change the pins.
      m.events.count = 0;
      // Re-linking the same geometry evaluates, as linking a slot does.
      if (step % 2)
        m.node->evaluate();
      else
        ASSERT_TRUE(m.node->connectTo(59, m.geometry, true, false));

      std::vector<std::string> raw = slots;
      raw.insert(raw.end(), m.extra.begin(), m.extra.end());
      std::vector<std::string> names = PlainSlotPinNames(raw);
      // Slots without repeats, parallel to names, so distinct[i] is the slot that gave names[i].
      std::vector<std::string> distinct;
      for (std::string const& s : raw)
        if (std::find(distinct.begin(), distinct.end(), s) == distinct.end()) distinct.push_back(s);
      std::vector<std::string> labels;
      std::vector<ApiNode*> links;
      for (size_t i = 0; i < names.size(); ++i) {
        // An input survives by name, not by slot or position, and then keeps its old label and
        // link. After "geometry" and "wood", the list holding just "geometry 2" reuses the pin of
        // that name, whose label remains "geometry".
        size_t kept = size_t(std::find(m.names.begin(), m.names.end(), names[i]) - m.names.begin());
        labels.push_back(kept < m.names.size() ? m.labels[kept] : distinct[i]);
        links.push_back(kept < m.names.size() ? m.links[kept] : nullptr);
      }

      ASSERT_EQ(m.node->pinCount(), 1 + names.size());
      EXPECT_STREQ(m.node->pinNameIx(0), "geometry");
      for (uint32_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(m.node->pinNameIx(i + 1), names[i]);
        EXPECT_EQ(m.node->pinLabelIx(i + 1), labels[i]);
        EXPECT_STREQ(m.node->pinInfoIx(i + 1)->mName, names[i].c_str());
        EXPECT_EQ(m.node->pinTypeIx(i + 1), PT_MATERIAL);
        EXPECT_EQ(m.node->pinIx(names[i].c_str()), i + 1);
        EXPECT_EQ(m.node->connectedNodeIx(i + 1), links[i]) << names[i];
      }
      ApiChangeManager::update();
      // m.names still holds the previous step's names here, so it must not be overwritten before
      // the second count check below.
      EXPECT_EQ(m.events.count, names == m.names ? 0 : 1);

      // Every empty slot gets a material, each link evaluating the map,
      // which changes no input.
      for (uint32_t i = 0; i < names.size(); ++i) {
        if (links[i]) continue;
        links[i] = make(17);
        ASSERT_TRUE(m.node->connectToIx(i + 1, links[i], true, false));
      }
      ApiChangeManager::update();
      EXPECT_EQ(m.events.count, names == m.names ? 0 : 1);
      ASSERT_EQ(m.node->pinCount(), 1 + names.size());
      m.names = names;
      m.labels = labels;
      m.links = links;
    }
  }
}

TEST_F(EngineTest, ValuePinsAreBackedByObservableValueNodes) {
  ApiNode* rt = make(56);
  // The daylight node is placed on pin 43 of the render target, and each listed input must have a
  // node behind it without any being linked by hand.
  ApiNode* daylight = rt->createInternal(43, 14, true, true);
  for (PinId pin : {231, 120, 217, 232, 331}) EXPECT_NE(daylight->inputNode(pin), nullptr) << pin;
  ApiNode* sky = daylight->inputNode(217);
  // Writing through the pin must update the node already there, since an observer of that node
  // would miss the change if it were replaced.
  ASSERT_TRUE(daylight->setPinValue(217, Vec3<float>{0.1f, 0.2f, 0.3f}, true));
  EXPECT_EQ(daylight->inputNode(217), sky) << "the value node stays";
  EXPECT_EQ(daylight->getPinFloat3(217), (Vec3<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(daylight->getPinFloat3(331), (Vec3<float>{0.3f, 0.3f, 0.3f})) << "default";

  ApiNode* sun = daylight->inputNode(231);
  // The hour is set on the sun node, and the direction is then read through the daylight's pin, so
  // the change has to travel from the inner node's input to the outer value.
  ASSERT_TRUE(sun->setPinValue(75, 12.0f, true));
  Vec3<float> noon = daylight->getPinFloat3(231);
  EXPECT_GT(noon.y, 0.5f) << "the sun is up at noon";

  ApiNode* film = rt->inputNode(311);
  film->setPinValue(198, Vec2<int32_t>{640, 480}, true);
  EXPECT_EQ(film->getPinInt2(198), (Vec2<int32_t>{640, 480}));
}

TEST_F(EngineTest, TextureTransformValueFillsTheTransformNode) {
  ApiNode* image = make(34);
  Matrix<float> scale = gIdentityMatrixF;
  // The scale sits on the diagonal and the translation in column 3, so this matrix splits into
  // scale (2, 4, 1) and translation (0.5, 0, 0).
  scale.m[0][0] = 2;
  scale.m[1][1] = 4;
  scale.m[0][3] = 0.5f;
  ASSERT_TRUE(image->setPinValue(243, scale, true));
  ApiNode* transform = image->inputNode(243);
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->getFloat3(139), (Vec3<float>{2, 4, 1}));
  EXPECT_EQ(transform->getFloat3(172), (Vec3<float>{0.5f, 0, 0}));
  // Editing the scale on the node rebuilds the matrix read through the pin: its first entry
  // becomes 3 while the translation of 0.5 stays.
  ASSERT_TRUE(transform->set(139, Vec3<float>{3, 3, 1}, true));
  EXPECT_EQ(image->getPinMatrix(243).m[0][0], 3);
  EXPECT_EQ(image->getPinMatrix(243).m[0][3], 0.5f);
}

TEST_F(EngineTest, MatrixWriteKeepsTheKindOfTransformOnThePin) {
  struct Case {
    NodeType held;
    NodeType after;  // what the pin holds once a matrix is written
  };
  // Transform nodes take the matrix in place; the scale transform has no
  // matrix and gives way to a transform value.
  Case const cases[] = {{27, 27}, {29, 29}, {66, 66}, {67, 67}, {28, 67}};
  Matrix<float> uv = gIdentityMatrixF;
  // Scale on x and translation on y keep the two apart, so a swapped axis or a mixed-up attribute
  // would show.
  uv.m[0][0] = 2;
  uv.m[1][3] = 0.5f;
  for (Case const& c : cases) {
    ApiNode* image = make(34);
    ApiNode* held = image->createInternal(243, c.held, true, true);
    ASSERT_NE(held, nullptr) << c.held;
    ASSERT_TRUE(image->setPinValue(243, uv, true)) << c.held;
    ApiNode* now = image->connectedNode(243);
    ASSERT_NE(now, nullptr) << c.held;
    EXPECT_EQ(now->type(), c.after) << c.held;
    // The node must be the same object exactly when its type stays. Only type 28 is replaced, so
    // from here held is just compared and never read.
    EXPECT_EQ(now == held, c.held == c.after) << c.held;
    EXPECT_EQ(now->getFloat3(139), (Vec3<float>{2, 1, 1})) << c.held;
    EXPECT_EQ(now->getFloat3(172), (Vec3<float>{0, 0.5f, 0})) << c.held;
    EXPECT_EQ(image->getPinMatrix(243), uv) << c.held;
  }
}
