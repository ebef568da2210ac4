// Text forms of engine items, change events and values, and the indented
// dumps of graphs and node trees, over items built in the engine.
#include "nodegraph/node_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <vorlux/change_manager.h>
#include <vorlux/testing.h>

#include "engine_fixture.h"
#include "nodegraph/item_print.h"

namespace Vorlux {
namespace {

using NodeDumpTest = EngineTest;
using Event = ApiChangeManager::ChangeEvent;

// The static type of the argument picks the operator<<, so the casts in the tests matter: a node
// printed as ApiNode const* and as ApiItem const* goes through different overloads.
template <typename T>
std::string Print(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The void const* parameter drops the item type, so this gives the bare address and not the item's
// description. Expected texts use it for null as well, because the standard library decides how a
// null pointer looks.
std::string Address(void const* pointer) { return Print(pointer); }

TEST_F(NodeDumpTest, ItemsPrintKindTypeQuotedNameAndLinks) {
  ApiNode* material = Make(17);
  material->setName("Wood");
  ApiNode* image = Make(34);
  ASSERT_TRUE(material->connectTo(30, image));
  // The same image goes into a second pin, and links are counted per pin: the image prints "out 2"
  // and the material "in 2/6".
  ASSERT_TRUE(material->connectTo(18, image));
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  // The quotes and the newline must come out escaped, which keeps the printed item on one line.
  graph->setName("say \"hi\"\n");
  ApiNode* gone = Make(16);
  gone->setName("Gone");
  // Deleted before the table is built, so its text is made from an item that has already gone
  // through deletion.
  ASSERT_TRUE(testing::simulateUserDelete(gone));

  // Three static types of null, since with no item to describe the text names the type of the
  // pointer.
  ApiNode const* null_node = nullptr;
  ApiNodeGraph const* null_graph = nullptr;
  ApiItem const* null_item = nullptr;
  // An item printed through ApiItem must give the text of its real kind: the node form for a node,
  // the graph form for a graph.
  struct Case {
    std::string printed;
    std::string expected;
  } cases[] = {
      // material: 6 pins, diffuse and bump hold the free image, smooth an internal value
      {Print(static_cast<ApiNode const*>(material)), Address(material) + " VORLUX_MAT_DIFFUSE \"Wood\" in 2/6 out 0"},
      {Print(image), Address(image) + " VORLUX_IMAGE_TEXTURE \"Image texture\" in 0/4 out 2"},
      {Print(static_cast<ApiItem const*>(image)), Print(image)},
      {Print(static_cast<ApiNodeGraph const*>(graph)), Address(graph) + " GT_STANDARD \"say \\\"hi\\\"\\n\""},
      {Print(static_cast<ApiItem const*>(graph)), Print(static_cast<ApiNodeGraph const*>(graph))},
      {Print(static_cast<ApiItem const*>(Root())), Address(Root()) + " GT_ROOT \"" + Root()->name() + "\""},
      // A deleted node still shows what it was; its links are gone.
      {Print(static_cast<ApiItem const*>(gone)), Address(gone) + " VORLUX_MAT_GLOSSY \"Gone\" in 0/0 out 0"},
      {Print(null_node), Address(nullptr) + " [null ApiNode*]"},
      {Print(null_graph), Address(nullptr) + " [null ApiNodeGraph*]"},
      {Print(null_item), Address(nullptr) + " [null ApiItem*]"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.printed, c.expected);
}

TEST_F(NodeDumpTest, EventTypesPrintTheirNamesOrTheirNumber) {
  // The named types are single bits. Other values print as numbers: 0 has no bit set, 3 is
  // ITEM_ADDED together with ITEM_DELETE, and 1024 lies beyond the last named bit.
  struct Case {
    uint32_t type;
    char const* name;
  } cases[] = {
      {1, "ITEM_ADDED"},
      {2, "ITEM_DELETE"},
      {4, "CONNECTION_CHANGED"},
      {8, "DESTINATION_ADDED"},
      {16, "PINS_CHANGED"},
      {32, "ITEM_VALUE_CHANGED"},
      {64, "ITEM_NAME_CHANGED"},
      {128, "ITEM_MOVED"},
      {256, "LINKER_ORDER_CHANGED"},
      {512, "ITEM_UI_OPERATION_FLAG_CHANGED"},
      {0, "0"},
      {3, "3"},
      {1024, "1024"},
  };
  for (Case const& c : cases) EXPECT_EQ(Print(static_cast<Event::Type>(c.type)), c.name);
}

// Prints every event the engine delivers about the observed items.
struct EventRecorder {
  // Static, because the observer takes a plain function pointer. The recorder's state comes back
  // through `data`, which must point to a vector of strings.
  static void OnChange(Event const& event, void* data) {
    // The text is made during delivery, so it shows the item as it is then, not as it was when the
    // change was made.
    static_cast<std::vector<std::string>*>(data)->push_back(Print(event));
  }
  std::vector<std::string> lines;
  // Holds the address of `lines` in this very object. A copy of the recorder would still write to
  // the original's vector, and the original has to outlive the observing.
  ApiChangeManager::Observer observer{&OnChange, &lines};
};

TEST_F(NodeDumpTest, EngineEventsPrintWhereTheChangeHappened) {
  EventRecorder recorder;
  ApiNode* material = Make(17);
  ApiNode* smooth = material->connectedNode(218);  // the smooth pin (index 5) holds a bool value node
  ASSERT_NE(smooth, nullptr);
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  ApiNode* image = Make(34);
  // The mask 0xffff takes in all ten named event types, whose bits add up to 1023. The other two
  // registrations ask for a single type.
  ASSERT_TRUE(ApiChangeManager::observeApiItem(material, recorder.observer, 0xffff));
  ASSERT_TRUE(ApiChangeManager::observeApiItem(smooth, recorder.observer, Event::ITEM_DELETE));
  ASSERT_TRUE(ApiChangeManager::observeApiItem(graph, recorder.observer, Event::ITEM_ADDED));

  ASSERT_TRUE(testing::simulateUserRename(material, "Wood"));
  ASSERT_TRUE(material->connectTo(30, image));      // connection on pin 0
  // One call leads to two expected events: a changed connection on pin 5 of the material, and the
  // deletion of the node that was there, which is why `smooth` is observed as well.
  ASSERT_TRUE(material->connectTo(218, Make(11)));  // replaces (destroys) the smooth value node
  ApiNode* added = ApiNode::create(31, graph, false);
  testing::deliverPendingEvents();

  // Built after delivery, when the items have reached their final state. The expected rename line
  // therefore includes links made after the rename, and so does the recorded one, which was
  // printed at delivery.
  const std::vector<std::string> expected{
      "ITEM_NAME_CHANGED: " + Print(static_cast<ApiItem const*>(material)),
      "CONNECTION_CHANGED: " + Print(static_cast<ApiItem const*>(material)) + "(pin 0 P_DIFFUSE PT_TEXTURE)",
      "CONNECTION_CHANGED: " + Print(static_cast<ApiItem const*>(material)) + "(pin 5 P_SMOOTH PT_BOOL)",
      // The pin named is the owner's pin at the event's index, not one of the item's.
      "ITEM_DELETE: " + Print(static_cast<ApiItem const*>(smooth)) + " (owner " +
          Print(static_cast<ApiItem const*>(material)) + ", pin 5 P_SMOOTH PT_BOOL)",
      "ITEM_ADDED: " + Print(static_cast<ApiItem const*>(added)) + " (owner " +
          Print(static_cast<ApiItem const*>(graph)) + ")",
  };
  std::vector<std::string> lines = recorder.lines;
  // Only these kinds of line, each once, whatever else the engine reports.
  std::vector<std::string> relevant;
  // rfind with position 0 can match at the start of the line alone, so each condition means "does
  // not begin with".
  for (std::string const& line : lines)
    if (line.rfind("ITEM_VALUE", 0) != 0 && line.rfind("DESTINATION", 0) != 0 && line.rfind("PINS", 0) != 0)
      relevant.push_back(line);
  // Sorting both sides leaves the order of delivery open but keeps duplicates, so an event
  // reported twice still fails.
  std::sort(relevant.begin(), relevant.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  // A failure prints the unfiltered lines, so that events dropped by the filter can be seen too.
  EXPECT_EQ(relevant, sorted) << ::testing::PrintToString(lines);
  // The observer points into the local recorder, so observing has to stop before the function
  // returns.
  ApiChangeManager::stopObserving(recorder.observer);
}

TEST_F(NodeDumpTest, EventsBuiltByHandCoverEveryShape) {
  ApiNode* node = Make(17);
  // This node sits on pin 5, yet events below place it on pins 1 and 99. The text must follow the
  // index in the event and not look up where the item really is.
  ApiNode* value = node->connectedNode(218);
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  const std::string n = Print(static_cast<ApiItem const*>(node));
  const std::string v = Print(static_cast<ApiItem const*>(value));
  const std::string g = Print(static_cast<ApiItem const*>(graph));
  const std::string null_item = Address(nullptr) + " [null ApiItem*]";
  struct Case {
    // After the type come the item, its owner, the index within the owner and the item's own pin
    // index. What a type does not use stays out of the text: the rename carries an owner, 3 and 4
    // but prints the item alone. A deletion with a null owner still prints that owner, without a
    // pin. The 6 combines two type bits, so it prints as a number and leaves out its owner.
    Event event;
    std::string text;
  } cases[] = {
      {{Event::ITEM_NAME_CHANGED, node, graph, 3, 4, 0}, "ITEM_NAME_CHANGED: " + n},
      {{Event::ITEM_MOVED, graph, nullptr, 0, 0, 0}, "ITEM_MOVED: " + g},
      {{Event::ITEM_DELETE, node, graph, kInvalidIndex, 0, 0}, "ITEM_DELETE: " + n + " (owner " + g + ")"},
      {{Event::ITEM_ADDED, value, node, 1, 0, 0}, "ITEM_ADDED: " + v + " (owner " + n + ", pin 1 P_BUMP PT_TEXTURE)"},
      // A pin index the owner does not have names no pin.
      {{Event::ITEM_DELETE, value, node, 99, 0, 0}, "ITEM_DELETE: " + v + " (owner " + n + ", pin 99 UNKNOWN UNKNOWN)"},
      {{Event::ITEM_DELETE, node, nullptr, 0, 0, 0}, "ITEM_DELETE: " + n + " (owner " + null_item + ")"},
      {{Event::CONNECTION_CHANGED, node, nullptr, 0, 2, 0}, "CONNECTION_CHANGED: " + n + "(pin 2 P_NORMAL PT_TEXTURE)"},
      {{Event::CONNECTION_CHANGED, graph, nullptr, 0, 2, 0}, "CONNECTION_CHANGED: " + g},
      {{Event::LINKER_ORDER_CHANGED, node, graph, 0, 0, 0}, "LINKER_ORDER_CHANGED: " + n + " (owner " + g + ")"},
      {{static_cast<Event::Type>(6), nullptr, graph, 0, 0, 0}, "6: " + null_item},
  };
  for (Case const& c : cases) EXPECT_EQ(Print(c.event), c.text);
}

TEST_F(NodeDumpTest, ValuesAndArraysPrintAtMostTwentyElements) {
  // 20 is the limit itself and 25 is past it: the array of 20 prints whole, the array of 25 stops
  // after twenty elements with "...". The count in front is the full one in both cases.
  std::vector<int32_t> ints25, ints20;
  for (int i = 0; i < 25; ++i) ints25.push_back(i);
  for (int i = 0; i < 20; ++i) ints20.push_back(i - 10);
  // One past the limit. Bytes print as numbers and not as characters, and their count has no
  // brackets: "21 [7,7,...]" against "[25] [0,1,...]".
  std::vector<unsigned char> bytes21(21, 7);
  // Three rows are given; the fourth, [0,0,0,1], comes from the printing.
  Matrix<float> const matrix{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12.5f}}};
  // Strings in an array are joined as they are, without quotes: "a b" and an empty string give "[a
  // b,]".
  struct Case {
    std::string printed;
    std::string expected;
  } cases[] = {
      {Print(Vec4<int32_t>{1, 2, 3, 4}), "[1,2,3,4]"},
      {Print(Vec4<float>{0.5f, -1, 0, 2}), "[0.5,-1,0,2]"},
      {Print(matrix), "[[1,2,3,4],[5,6,7,8],[9,10,11,12.5],[0,0,0,1]]"},
      {Print(ApiArray<int32_t>(ints25)), "[25] [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,...]"},
      {Print(ApiArray<int32_t>(ints20)), "[20] [-10,-9,-8,-7,-6,-5,-4,-3,-2,-1,0,1,2,3,4,5,6,7,8,9]"},
      {Print(ApiArray<int32_t>()), "[0] []"},
      {Print(ApiArray<bool>(std::vector<bool>{true, false})), "[2] [true,false]"},
      {Print(ApiArray<float>(std::vector<float>{0.25f})), "[1] [0.25]"},
      {Print(ApiArray<Vec2<int32_t>>(std::vector<Vec2<int32_t>>{{1, 2}, {3, 4}})), "[2] [[1,2],[3,4]]"},
      {Print(ApiArray<Vec3<int32_t>>(std::vector<Vec3<int32_t>>{{1, 2, 3}})), "[1] [[1,2,3]]"},
      {Print(ApiArray<Vec4<int32_t>>(std::vector<Vec4<int32_t>>{{1, 2, 3, 4}})), "[1] [[1,2,3,4]]"},
      {Print(ApiArray<Vec2<float>>(std::vector<Vec2<float>>{{0.5f, 1}})), "[1] [[0.5,1]]"},
      {Print(ApiArray<Vec3<float>>(std::vector<Vec3<float>>{{1, 2, 3}, {4, 5, 6}})), "[2] [[1,2,3],[4,5,6]]"},
      {Print(ApiArray<Vec4<float>>(std::vector<Vec4<float>>{{1, 2, 3, 4}})), "[1] [[1,2,3,4]]"},
      {Print(ApiArray<std::string>(std::vector<std::string>{"a b", ""})), "[2] [a b,]"},
      {Print(ApiArray<Matrix<float>>(std::vector<Matrix<float>>{gIdentityMatrixF})),
       "[1] [[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]]"},
      {Print(ApiArray<unsigned char>(bytes21)), "21 [7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,...]"},
      {Print(ApiArray<unsigned char>(std::vector<unsigned char>{0, 128, 255})), "3 [0,128,255]"},
      {Print(ApiArray<unsigned char>()), "0 []"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.printed, c.expected);
}

TEST_F(NodeDumpTest, OutputNodesFollowTheUsersDownToTheDeepestLevel) {
  ApiNode* value = Make(31);
  ApiNode* image = Make(34);
  ApiNode* layer = Make(80);
  ApiNode* material = Make(17);
  // The links make two branches from `value`: through the image's power pin on to the material's
  // diffuse pin, and through the layer's strength pin. The dump runs from a node to its users, so
  // it starts at the value, and the material, which nothing uses, prints alone.
  ASSERT_TRUE(image->connectTo(138, value));
  ASSERT_TRUE(layer->connectTo(411, value));
  ASSERT_TRUE(material->connectTo(30, image));
  // Printed after the connections are made, because the text includes the link counts.
  const std::string v = Print(static_cast<ApiNode const*>(value));
  const std::string i = Print(static_cast<ApiNode const*>(image));
  const std::string l = Print(static_cast<ApiNode const*>(layer));
  const std::string m = Print(static_cast<ApiNode const*>(material));
  struct Case {
    ApiNode const* node;
    // `deepest` is a level, not a number of steps from the start. Deepest 2 at level 2 prints the
    // node and stops, 1 from level 0 reaches the direct users, and 9 goes past the end of the
    // chain. A level indents by four spaces, so level 2 gives eight, and the prefix follows the
    // indentation.
    size_t deepest, level;
    std::string prefix, text;
  } cases[] = {
      {value, 0, 0, "", v + "\n"},
      {value, 2, 2, "at ", "        at " + v + "\n"},
      {value, 1, 0, "", v + "\n    => power:" + i + "\n    => strength:" + l + "\n"},
      {value, 9, 0, "", v + "\n    => power:" + i + "\n        => diffuse:" + m + "\n    => strength:" + l + "\n"},
      {material, 9, 0, "", m + "\n"},
      {nullptr, 9, 1, "x ", "    x " + Address(nullptr) + " [null ApiNode*]\n"},
  };
  for (Case const& c : cases) EXPECT_EQ(NodeUtils::FormatOutputNodes(c.node, c.deepest, c.level, c.prefix), c.text);
}

// The line of `text` that starts, after its indentation, with `start`.
std::string LineStarting(std::string const& text, std::string const& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The indentation is skipped for matching only. The line is returned with it, so the cases
    // check the depth of a line too. A blank line gives npos and is passed over.
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, start.size(), start) == 0) return line;
  }
  // A fixed text lets a case state that a line must be missing.
  return "(none)";
}

TEST_F(NodeDumpTest, NodeDumpsShowChangedAttributesAndPinValues) {
  ApiNode* buffer = Make(40);
  ASSERT_TRUE(buffer->set(428, Vec2<int32_t>{4, 2}));
  ASSERT_TRUE(buffer->set(429, 1));
  ASSERT_TRUE(buffer->setArray(431, std::vector<unsigned char>{1, 2, 3}));
  // Set, but equal to the default, so the cases expect no line for it: the value decides, not
  // whether it was set.
  ASSERT_TRUE(buffer->setArray(432, std::vector<Vec4<float>>{{0, 0, 0, 0}}));  // one default element
  ASSERT_TRUE(buffer->set(434, Vec4<float>{0.5f, 0, 0, 1}));
  ApiNode* mesh = Make(1);
  ASSERT_TRUE(mesh->setArray(63, std::vector<std::string>{"wood", "steel"}, false));
  ASSERT_TRUE(mesh->set(40, false, false));
  ASSERT_TRUE(mesh->set(41, 45.0f, false));
  ApiNode* scatter = Make(5);
  ASSERT_TRUE(scatter->setArray(170, std::vector<Matrix<float>>{gIdentityMatrixF}));
  ApiNode* camera = Make(13);
  // Zeros after the last nonzero component are dropped from a pin value, so (0.5, 0) prints as
  // 0.5. The zero in (1, 0, 3) below has a nonzero component after it and stays.
  ASSERT_TRUE(camera->setPinValue(95, Vec2<float>{0.5f, 0}));
  ASSERT_TRUE(camera->setPinValue(133, Vec3<float>{1, 0, 3}));
  ASSERT_TRUE(camera->setPinValue(227, 2));
  ApiNode* film = Make(100);
  ApiNode* target = Make(56);
  // Places the film inside the target's dump, which is why its resolution line is expected at
  // eight spaces and not four.
  ASSERT_TRUE(target->connectTo(311, film));
  ApiNode* image = Make(34);
  Matrix<float> placement = gIdentityMatrixF;
  // The fourth number of the first row, so the matrix prints as [[1,0,0,2],...].
  placement[0][3] = 2;
  ASSERT_TRUE(image->setPinValue(243, placement));

  struct Case {
    // P_FOV and P_ORTHOGRAPHIC have lines although the test does not set them: those pins hold
    // value nodes from the start, and a filled pin is listed with its value.
    ApiNode const* node;
    std::string start;
    std::string line;  // "(none)": not written
  } cases[] = {
      {buffer, "A_SIZE:", "    A_SIZE: AT_INT2 = [4,2]"},
      {buffer, "A_TYPE:", "    A_TYPE: AT_INT = 1"},
      {buffer, "A_CHANNELS:", "    A_CHANNELS: AT_BYTE = 1 [15]"},  // a byte is at its default only as zero
      {buffer, "A_PIXELS:", "    A_PIXELS: AT_BYTE = 3 [1,2,3]"},
      {buffer, "A_HDR_PIXELS:", "(none)"},
      {buffer, "A_REGION:", "(none)"},
      {buffer, "A_BORDER_COLOR:", "    A_BORDER_COLOR: AT_FLOAT4 = [0.5,0,0,1]"},
      {mesh, "A_MATERIAL_NAMES:", "    A_MATERIAL_NAMES: AT_STRING = [2] [wood,steel]"},
      {mesh, "A_SMOOTH_NORMALS:", "    A_SMOOTH_NORMALS: AT_BOOL = false"},
      {mesh, "A_SMOOTH_ANGLE:", "    A_SMOOTH_ANGLE: AT_FLOAT = 45"},
      {mesh, "A_VERTICES:", "(none)"},
      {mesh, "A_FILENAME:", "(none)"},
      {scatter, "A_TRANSFORMS:", "    A_TRANSFORMS: AT_MATRIX = [1] [[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]]"},
      {camera, "P_LENS_SHIFT:", "    P_LENS_SHIFT: PT_FLOAT <- Float value: VORLUX_FLOAT_VALUE = 0.5"},
      {camera, "P_POS:", "    P_POS: PT_FLOAT <- Float value: VORLUX_FLOAT_VALUE = [1,0,3]"},
      {camera, "P_FOV:", "    P_FOV: PT_FLOAT <- Float value: VORLUX_FLOAT_VALUE = 39.6"},
      {camera, "P_STEREO_MODE:", "    P_STEREO_MODE: PT_ENUM <- Int value: VORLUX_INT_VALUE = 2"},
      {camera, "P_ORTHOGRAPHIC:", "    P_ORTHOGRAPHIC: PT_BOOL <- Bool value: VORLUX_BOOL_VALUE = false"},
      {target, "P_FILM_SETTINGS:", "    P_FILM_SETTINGS: PT_FILM_SETTINGS <- Film settings: VORLUX_FILM_SETTINGS"},
      {target, "P_CAMERA:", "(none)"},  // empty pins are left out
      // (film: the target's dump, where the film's tree comes first)
      {film, "P_RESOLUTION:", "        P_RESOLUTION: PT_INT <- Int value: VORLUX_INT_VALUE = [1024,512]"},
      {image, "P_TRANSFORM:",
       "    P_TRANSFORM: PT_TRANSFORM <- Transform value: VORLUX_TRANSFORM_VALUE = "
       "[[1,0,0,2],[0,1,0,0],[0,0,1,0],[0,0,0,1]]"},
  };
  for (Case const& c : cases) {
    std::string const& dump = NodeUtils::FormatNode(c.node == film ? target : c.node, 0, "");
    EXPECT_EQ(LineStarting(dump, c.start), c.line) << dump;
  }
  // The level does not indent the first line, and the extra text follows " = ". With no changed
  // attribute and no filled pin to list, the dump is that one line.
  EXPECT_EQ(NodeUtils::FormatNode(Make(44), 2, "v"), "VORLUX_BLACK_ENVIRONMENT = v\n");
}

TEST_F(NodeDumpTest, GraphDumpListsGraphsThenNodesAndUsedNodesOnlyInsideTheirUsers) {
  // A root graph of its own keeps the expected text free of anything in the project's root graph.
  ApiRootNodeGraph* scene = ApiRootNodeGraph::create(3080100);
  ASSERT_NE(scene, nullptr);
  ApiNode* wood = ApiNode::create(17, scene, false);
  wood->setName("Wood");
  ApiNode* colour = ApiNode::create(33, scene, false);
  ASSERT_TRUE(colour->set(185, Vec3<float>{0.25f, 0.5f, 1}));
  ASSERT_TRUE(wood->connectTo(30, colour));
  ApiNode* link = ApiNode::create(30007, scene, false);
  // Link uses wood and wood uses colour. Both used nodes belong to the scene, yet they appear
  // nested under Link and not at the scene's top level.
  ASSERT_TRUE(link->connectTo(82, wood));
  // Created after the nodes above but listed before them.
  ApiNodeGraph* group = ApiNodeGraph::create(1, scene);
  group->setName("Group");
  ApiNode::create(44, group, false)->setName("Dark");
  // Created last, yet expected before Link, so nodes are not listed in the order of creation.
  ApiNode::create(44, scene, false)->setName("Black");

  // A used node goes one level, four spaces, below the pin's owner. P_SMOOTH appears although the
  // test leaves it alone, because it holds a value node; the material's empty pins get no line.
  EXPECT_EQ(NodeUtils::FormatItem(scene, 0, "", ""),
            std::string(scene->name()) +
                ": GT_ROOT\n"
                "    Group: GT_STANDARD\n"
                "        Dark: VORLUX_BLACK_ENVIRONMENT\n"
                "    Black: VORLUX_BLACK_ENVIRONMENT\n"
                "    Link: VORLUX_LINK\n"
                "        P_INPUT: PT_MATERIAL <- Wood: VORLUX_MAT_DIFFUSE\n"
                "            P_DIFFUSE: PT_TEXTURE <- RGB color: VORLUX_RGB_COLOR\n"
                "                A_VALUE: AT_FLOAT3 = [0.25,0.5,1]\n"
                "            P_SMOOTH: PT_BOOL <- Bool value: VORLUX_BOOL_VALUE = false\n");
  // The third argument is the text before " <- ". When it is empty the arrow goes as well, as the
  // next check shows.
  EXPECT_EQ(NodeUtils::FormatItem(nullptr, 1, "P_X: PT_BOOL", ""), "    P_X: PT_BOOL <- nullptr\n");
  EXPECT_EQ(NodeUtils::FormatItem(nullptr, 0, "", ""), "nullptr\n");
  // The test made this root graph and so ends it too. The comparisons above use EXPECT, so a
  // mismatch still reaches this call.
  scene->destroy();
}

}  // namespace
}  // namespace Vorlux
