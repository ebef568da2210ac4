// The headless main window: close callback versus hide, the layout XML
// round trip and the panes and editors derived from it.
#include <fstream>
#include <sstream>
#include <string>

#include <set>

#include <gtest/gtest.h>

#include <vorlux/graph.h>
#include <vorlux/testing.h>
#include <vorlux/window.h>
#include "window_reset.h"

namespace Vorlux {
namespace {

// Reads in binary mode so that line endings arrive as stored, which the byte-for-byte comparisons
// depend on. A file that can't be opened gives an empty string rather than an error; the size
// check in SetUp catches that.
std::string ReadFixture(char const* name) {
  std::ifstream in(std::string(VORLUX_TEST_DATA) + "/engine/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The callback is a plain function with no access to the fixture, so what it saw is kept at
// namespace scope. SetUp clears both values before each test, and the address of closes doubles as
// the datum the tests expect back.
int closes = 0;
void* close_datum = nullptr;
void OnClose(void* datum) {
  ++closes;
  close_datum = datum;
}

// The window is a single object that outlives each test, so the fixture puts the shared state back
// instead of making a new window: counters, callback and layout. Visibility and the default graph
// are not touched here, so a test that depends on them sets them itself.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    closes = 0;
    close_datum = nullptr;
    // Registering again matters even though the window may exist already: an earlier test can
    // leave a null datum or no callback at all.
    window_ = ApiMainWindow::fetchOrCreateInstance(&OnClose, &closes);
    ASSERT_NE(window_, nullptr);
    layout_ = ReadFixture("default_layout.xml");
    // An exact size also catches a fixture whose line endings were converted on checkout, which
    // would otherwise show up as puzzling round-trip failures.
    ASSERT_EQ(layout_.size(), 1695u) << "fixture must be the built-in layout";
    ASSERT_TRUE(window_->projectWorkspace()->loadLayout(layout_));
  }
  ApiMainWindow* window_ = nullptr;
  std::string layout_;
};

TEST_F(WindowTest, OneWindowPerProcessCreatedHidden) {
  EXPECT_EQ(ApiMainWindow::fetchOrCreateInstance(&OnClose, &closes), window_);
  EXPECT_EQ(ApiMainWindow::instance(), window_);
  window_->hide();
  EXPECT_FALSE(window_->visible());
  window_->show();
  EXPECT_TRUE(window_->visible());
}

TEST_F(WindowTest, UserCloseHidesThenCallsBackWithTheDatum) {
  window_->show();
  ASSERT_TRUE(testing::simulateUserCloseWindow());
  // The count shows one call per close, and the datum must come back as the very pointer that was
  // registered.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(close_datum, &closes);
  EXPECT_FALSE(window_->visible());

  // Fetching again re-registers the callback and gives a usable window.
  ApiMainWindow* again = ApiMainWindow::fetchOrCreateInstance(&OnClose, nullptr);
  again->show();
  EXPECT_TRUE(again->visible());
  ASSERT_TRUE(testing::simulateUserCloseWindow());
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(close_datum, nullptr);
}

// Hiding by this route must leave the callback alone; a host that treats the callback as the
// user's wish to close would otherwise react to a mere hide.
TEST_F(WindowTest, HideCallsNothing) {
  window_->show();
  ASSERT_TRUE(testing::simulateHideWindow());
  EXPECT_FALSE(window_->visible());
  EXPECT_EQ(closes, 0);
}

TEST_F(WindowTest, BuiltInLayoutRoundTripsByteForByte) {
  EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), layout_);
}

TEST_F(WindowTest, LayoutIsWrittenInTheCanonicalForm) {
  // The input differs from the canonical form in several ways at once: no encoding, no line breaks
  // between most elements, and an empty element written as a pair of tags. Saving indents by one
  // space per level, shortens the empty element to one tag and keeps the escapes, so the ampersand
  // and the less-than sign are neither decoded nor escaped twice.
  ASSERT_TRUE(window_->projectWorkspace()->loadLayout(
      "<?xml version=\"1.0\"?><workspace><a x=\"1&amp;2\">t&lt;</a><b></b>\n<c><d>1</d></c></workspace>"));
  EXPECT_EQ(window_->projectWorkspace()->serializeLayout(),
            "<?xml version =\"1.0\" encoding=\"utf-8\"?>\n"
            "<workspace>\n"
            " <a x=\"1&amp;2\">t&lt;</a>\n"
            " <b/>\n"
            " <c>\n"
            "  <d>1</d>\n"
            " </c>\n"
            "</workspace>\n");
}

TEST_F(WindowTest, PanesFollowTheGridSizes) {
  // 1600 x 1000 window: columns 0.2 / 0.5 / 0.3; the middle one split
  // 0.6 / 0.4 from the top. The node graph editor (pane kind 80) is the
  // middle top pane.
  std::vector<ApiGuiComponent*> panes = window_->projectWorkspace()->panes();
  // The order is part of the check: left column, middle top, middle bottom, right column. Each x
  // is the sum of the widths before it, so the right column starts at 320 + 800 = 1120, and the
  // lower middle pane starts at y = 1000 * 0.6 = 600.
  ASSERT_EQ(panes.size(), 4u);
  struct Expected {
    int plugin, x, y, w, h;
  } expected[] = {{79, 0, 0, 320, 1000}, {80, 320, 0, 800, 600}, {77, 320, 600, 800, 400}, {78, 1120, 0, 480, 1000}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panes[i]->pluginId(), expected[i].plugin);
    EXPECT_EQ(panes[i]->xPosition(), expected[i].x);
    EXPECT_EQ(panes[i]->yPosition(), expected[i].y);
    EXPECT_EQ(panes[i]->width(), expected[i].w);
    EXPECT_EQ(panes[i]->height(), expected[i].h);
  }
  std::vector<ApiNodeGraphEditor*> editors = window_->projectWorkspace()->getNodeGraphEditors();
  ASSERT_EQ(editors.size(), 1u);
  // The editor list and the pane list must name the same object; the cast to the base class makes
  // the two pointers comparable.
  EXPECT_EQ(static_cast<ApiGuiComponent*>(editors[0]), panes[1]);
}

TEST_F(WindowTest, EditorKeepsItsGraphAcrossReloadsAndGoesWithItsPane) {
  ApiNodeGraph* graph = ApiNodeGraph::create(GT_STANDARD, ApiProjectManager::rootNodeGraph());
  ASSERT_NE(graph, nullptr);
  ApiNodeGraphEditor* editor = window_->projectWorkspace()->getNodeGraphEditors().at(0);
  editor->setContentGraph(graph);

  // Loading the same layout again must keep the editor object, since callers hold on to its
  // pointer, and with it the graph it shows.
  ASSERT_TRUE(window_->projectWorkspace()->loadLayout(layout_));
  ASSERT_EQ(window_->projectWorkspace()->getNodeGraphEditors().at(0), editor);
  EXPECT_EQ(editor->contentGraph(), graph);

  ASSERT_TRUE(testing::simulateEditorPaneClosed());
  EXPECT_TRUE(window_->projectWorkspace()->getNodeGraphEditors().empty());
  // Three of the four panes are left, so closing the editor pane takes nothing else with it.
  EXPECT_EQ(window_->projectWorkspace()->panes().size(), 3u);
  EXPECT_EQ(editor->contentGraph(), graph) << "a closed editor stays readable";
  EXPECT_EQ(window_->projectWorkspace()->serializeLayout().find("<pluginId>80</pluginId>"), std::string::npos);
  // With no editor pane left to close, the second call reports false.
  EXPECT_FALSE(testing::simulateEditorPaneClosed());
  graph->destroy();
}

// Closing and reopening panes for as long as the host runs reuses the pane
// objects of closed panes: their number follows the layout, not its history.
TEST_F(WindowTest, ClosedPanesAreReusedNotPiledUp) {
  // Collects the distinct addresses seen over all rounds. Four panes are open after each round, so
  // reuse leaves 4 entries, while a new editor object per round, all kept alive, would leave 3 +
  // 50 = 53.
  std::set<ApiGuiComponent*> seen;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(testing::simulateEditorPaneClosed());
    ASSERT_TRUE(testing::simulateUserLayoutChange(layout_.c_str()));
    for (ApiGuiComponent* pane : window_->projectWorkspace()->panes()) seen.insert(pane);
  }
  EXPECT_EQ(seen.size(), window_->projectWorkspace()->panes().size());
}

TEST_F(WindowTest, NewEditorsShowTheDefaultGraph) {
  ApiNodeGraph* graph = ApiNodeGraph::create(GT_STANDARD, ApiProjectManager::rootNodeGraph());
  window_->setDefaultGraph(graph);
  EXPECT_EQ(window_->defaultGraph(), graph);
  // An editor that is already open keeps its own graph, so the pane is closed and brought back by
  // a layout change to get one that starts from the default.
  ASSERT_TRUE(testing::simulateEditorPaneClosed());
  ASSERT_TRUE(testing::simulateUserLayoutChange(layout_.c_str()));
  ASSERT_EQ(window_->projectWorkspace()->getNodeGraphEditors().size(), 1u);
  EXPECT_EQ(window_->projectWorkspace()->getNodeGraphEditors()[0]->contentGraph(), graph);
  // The default is cleared before the graph is destroyed, because the window lives on into later
  // tests and would be left holding a dangling pointer.
  window_->setDefaultGraph(nullptr);
  graph->destroy();
}

TEST_F(WindowTest, TextThatIsNoLayoutKeepsThePresentOne) {
  // These fail at different stages: text that is no XML, a well-formed document with the wrong
  // root, and a right root with mismatched tags inside.
  for (char const* bad : {"", "not xml", "<other/>", "<workspace><unclosed></workspace>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(window_->projectWorkspace()->loadLayout(bad));
    EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), layout_);
  }
  EXPECT_FALSE(window_->projectWorkspace()->loadLayout(static_cast<char const*>(nullptr)));
  std::string deep = "<workspace>";
  // Builds 400,000 nested elements below the root. The tags balance, so depth alone is the reason
  // to refuse; a reader that recursed without a limit would run out of stack here.
  for (int i = 0; i < 100000; ++i) deep += "<layoutGrid><children><child><childData>";
  for (int i = 0; i < 100000; ++i) deep += "</childData></child></children></layoutGrid>";
  deep += "</workspace>";
  EXPECT_FALSE(window_->projectWorkspace()->loadLayout(deep));
  EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), layout_);
}

TEST_F(WindowTest, UserRearrangedLayoutIsWhatSerialisesNext) {
  std::string changed = layout_;
  // Changes the first 0.2 in the text, which is the left column's size, and leaves the rest alone.
  // The sizes then add up to 1.2, so the left column gets 1600 * 0.4 / 1.2 = 533.3, and the editor
  // beside it starts at 533.
  changed.replace(changed.find("0.2"), 3, "0.4");
  ASSERT_TRUE(testing::simulateUserLayoutChange(changed.c_str()));
  EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), changed);
  // Column widths renormalise: 0.4 / 0.5 / 0.3 of 1600.
  EXPECT_EQ(window_->projectWorkspace()->getNodeGraphEditors().at(0)->xPosition(), 533);
}

// Two docked panes side by side with the given relative sizes, and an
// undocked editor.
std::string TwoColumns(std::string const& left, std::string const& right) {
  // Both docked panes are leaves inside one horizontal grid; the left one is an editor (kind 80),
  // the right one is not. The sizes are pasted in as raw text, so callers can pass blanks, markup
  // or things that are no number.
  return "<workspace><layoutGrid><gridType>3</gridType><isHorizontal>true</isHorizontal><children>"
         "<child><relativeSize>" +
         left +
         "</relativeSize><childData><gridType>1</gridType><workPane><pluginId>80</pluginId></workPane></childData></"
         "child>"
         "<child><relativeSize>" +
         right +
         "</relativeSize><childData><gridType>1</gridType><workPane><pluginId>77</pluginId></workPane></childData></"
         "child>"
         "</children></layoutGrid><undockedPanes><workPane><pluginId>80</pluginId></workPane></undockedPanes></"
         "workspace>";
}

TEST_F(WindowTest, SizesThatAreNoneStillTileTheWindow) {
  // Zero and empty sizes count as nothing; with none positive the panes
  // share equally. Sizes near the largest double must not overflow the sum.
  struct Case {
    // Sizes are text, not doubles, because empty strings and surrounding spaces are among the
    // cases.
    char const* left;
    char const* right;
    // Width is 1600 * left / (left + right), rounded. For 1e308 and 1.7e308 that is 1600 / 2.7 =
    // 592.6, so 593, although the plain sum is past the largest double. The two smallest doubles
    // must still split evenly instead of vanishing to zero when scaled.
    int left_width;
  } const cases[] = {{"0", "", 800},
                     {"", "", 800},
                     {"0", "0.5", 0},
                     {" 0.25 ", "0.75", 400},
                     {"1e308", "1.7e308", 593},
                     {"4.9e-324", "4.9e-324", 800}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " | " + c.right);
    ASSERT_TRUE(window_->projectWorkspace()->loadLayout(TwoColumns(c.left, c.right)));
    std::vector<ApiGuiComponent*> panes = window_->projectWorkspace()->panes();
    // The two docked panes come first and the undocked editor last, so indices 0 and 1 below are
    // the columns.
    ASSERT_EQ(panes.size(), 3u);
    EXPECT_EQ(panes[0]->width(), c.left_width);
    // Rounding must not open a gap or an overlap: the second column takes up exactly what the
    // first leaves.
    EXPECT_EQ(panes[0]->width() + panes[1]->width(), 1600);
    EXPECT_EQ(panes[1]->xPosition(), panes[0]->width());
    EXPECT_EQ(window_->projectWorkspace()->getNodeGraphEditors().size(), 2u) << "an undocked editor counts";
  }
}

TEST_F(WindowTest, NonFiniteOrNegativeSizesRefuseTheLayout) {
  // A size cut in two by a comment, or holding an element, is no number: its
  // canonical text would join the pieces.
  for (char const* bad : {"inf", "-inf", "nan", "-1", "-0.5", "1e400", "12px", "0.5 0.5", "infinity", "0.5<!-- a -->u",
                          "0.5<!---->0.5", "0.5<gridType>1</gridType>"}) {
    SCOPED_TRACE(bad);
    // The bad size is tried in either column, so that a check of the first child alone would not
    // pass.
    EXPECT_FALSE(window_->projectWorkspace()->loadLayout(TwoColumns(bad, "0.5")));
    EXPECT_FALSE(window_->projectWorkspace()->loadLayout(TwoColumns("0.5", bad)));
    EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), layout_) << "the present layout stays";
    // The geometry is checked besides the text, since a refused layout could leave the text alone
    // and still have moved the panes.
    for (ApiGuiComponent* pane : window_->projectWorkspace()->panes()) {
      EXPECT_GE(pane->xPosition(), 0);
      EXPECT_LE(pane->xPosition() + pane->width(), 1600);
    }
  }
}

TEST_F(WindowTest, TextAmongElementsRoundTripsUnchanged) {
  // Stray text beside a pane's elements, as a hand-edited layout may hold.
  char const* const texts[] = {
      "<workspace><layoutGrid><gridType>1</gridType><workPane>stray<pluginId>80</pluginId></workPane></layoutGrid></"
      "workspace>",
      "<workspace><layoutGrid><gridType>1</gridType><workPane><pluginId>80</pluginId>  two\n lines "
      "\t<x/>end</workPane></layoutGrid></workspace>",
      "<workspace>a&amp;b<![CDATA[ <raw> ]]><undockedPanes/></workspace>",
  };
  for (char const* text : texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(window_->projectWorkspace()->loadLayout(text));
    // The first save may reformat the input, so later rounds are compared with that output and not
    // with the original. Several rounds show up white space that grows a little with every save.
    std::string first = window_->projectWorkspace()->serializeLayout();
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(window_->projectWorkspace()->loadLayout(first));
      EXPECT_EQ(window_->projectWorkspace()->serializeLayout(), first) << "round " << round;
    }
  }
  ASSERT_TRUE(window_->projectWorkspace()->loadLayout(texts[0]));
  // Stray text goes on a line of its own, indented like the pane's child elements: two spaces for
  // workPane at depth 2, three for what is inside it.
  EXPECT_NE(window_->projectWorkspace()->serializeLayout().find("  <workPane>\n   stray\n   <pluginId>80</pluginId>\n"),
            std::string::npos)
      << window_->projectWorkspace()->serializeLayout();
}

TEST_F(WindowTest, ResetGivesTheWindowAsFirstMade) {
  window_->show();
  // Shows the window and sets a default graph first, so that the reset has something to undo.
  window_->setDefaultGraph(ApiProjectManager::rootNodeGraph());
  detail::ResetMainWindow();
  EXPECT_EQ(ApiMainWindow::instance(), window_) << "the same object, still readable";
  EXPECT_FALSE(window_->visible());
  EXPECT_EQ(window_->defaultGraph(), nullptr);
  // The close itself still succeeds; what the reset took away is the registered callback, so the
  // count stays at 0.
  EXPECT_TRUE(testing::simulateUserCloseWindow());
  EXPECT_EQ(closes, 0) << "no callback until one is registered again";
  std::vector<ApiNodeGraphEditor*> editors = window_->projectWorkspace()->getNodeGraphEditors();
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0]->contentGraph(), nullptr);
  // The single editor now spans the full 1600, where the fixture's layout gave it 800, so the
  // loaded layout is gone as well.
  EXPECT_EQ(editors[0]->width(), 1600);
}

}  // namespace
}  // namespace Vorlux
