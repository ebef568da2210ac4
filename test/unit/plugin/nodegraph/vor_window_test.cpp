// The editor window: opening, hiding and closing with the layout, the
// sandbox graph, the user's close, owners, extents and the scene reset.
#include "nodegraph/vor_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <vorlux/graph.h>
#include <vorlux/testing.h>
#include <vorlux/window.h>

#include "application/app_manager.h"
#include "engine_fixture.h"
#include "utils/debug_log.h"
#include "utils/files.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// One pane of each kind; the first is a node graph editor (pluginId 80).
constexpr char const* kOtherLayout =
    "<?xml version =\"1.0\" encoding=\"utf-8\"?>\n"
    "<workspace>\n"
    " <vorluxVersion>3060101</vorluxVersion>\n"
    " <layoutGrid>\n"
    "  <gridType>3</gridType>\n"
    "  <isHorizontal>false</isHorizontal>\n"
    "  <children>\n"
    "   <child>\n"
    "    <relativeSize>0.5</relativeSize>\n"
    "    <childData>\n"
    "     <gridType>1</gridType>\n"
    "     <workPane>\n"
    "      <pluginId>80</pluginId>\n"
    "      <toolbarPlacement>4</toolbarPlacement>\n"
    "      <toolbarItems>69 </toolbarItems>\n"
    "     </workPane>\n"
    "    </childData>\n"
    "   </child>\n"
    "   <child>\n"
    "    <relativeSize>0.5</relativeSize>\n"
    "    <childData>\n"
    "     <gridType>1</gridType>\n"
    "     <workPane>\n"
    "      <pluginId>78</pluginId>\n"
    "      <toolbarPlacement>1</toolbarPlacement>\n"
    "      <toolbarItems>48 </toolbarItems>\n"
    "     </workPane>\n"
    "    </childData>\n"
    "   </child>\n"
    "  </children>\n"
    " </layoutGrid>\n"
    " <undockedPanes/>\n"
    "</workspace>\n";

// Reads the whole log afresh on each call, so text written between two calls shows up in the
// second. A log that does not exist yet gives an empty string.
std::string DebugLogText() {
  std::ifstream in(Debug::LogFilePath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa", at 0 and at 1.
size_t Count(std::string const& text, std::string const& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Puts the static state of VorluxWindow back to that of a program that has not opened its window
// yet. The engine's main window is a single instance shared by the tests, so it is hidden rather
// than destroyed, and the pointer to it is cleared separately.
class VorWindowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(Strings::GetUserHome() + "/Documents/Vorlux/SketchUp/logs");
    if (ApiMainWindow* window = ApiMainWindow::instance()) window->hide();
    VorluxWindow::main_window = nullptr;
    VorluxWindow::sandbox.reset();
    VorluxWindow::sandbox_editor = nullptr;
    // With no stored text the next opening falls back to the built-in layout, which several tests
    // compare against.
    VorluxWindow::current_layout_xml.clear();
    VorluxWindow::materials.clear();
    VorluxWindow::suspend_recenter = false;
    VorluxManager::CreateRenderTarget();
    // Starting from Stopped lets a test see that opening the window is what set the state to
    // Running.
    VorluxManager::SetRenderState(VorluxManager::Stopped);
  }
  void TearDown() override {
    // The sandbox is released here because the static pointer would otherwise hold it beyond the
    // test.
    VorluxWindow::sandbox.reset();
    VorluxWindow::main_window = nullptr;
  }
  // May be null as long as no window has been made, which is why SetUp tests the pointer before
  // hiding.
  static ApiMainWindow* Window() { return ApiMainWindow::instance(); }
};

TEST_F(VorWindowTest, TheBuiltInLayoutHasItsShapeAndRoundTripsThroughTheEngine) {
  std::string layout = VorluxWindow::DefaultLayoutXml();
  // A change to the built-in layout has to be matched here: the exact length catches edits that
  // the checks of the beginning, the end and one toolbar would miss.
  EXPECT_EQ(layout.size(), 1695u);
  EXPECT_EQ(layout.rfind("<?xml version =\"1.0\" encoding=\"utf-8\"?>\n<workspace>\n", 0), 0u);
  EXPECT_EQ(layout.back(), '\n');
  EXPECT_NE(layout.find("   <toolbarItems>62 -1 63 64 -1 112 113 </toolbarItems>\n"), std::string::npos);
  ApiProjectWorkspace workspace;
  ASSERT_TRUE(workspace.loadLayout(layout));
  // The text must survive loading and writing byte for byte, because other tests compare
  // GetLayout, which reports the panes in use, directly with DefaultLayoutXml.
  EXPECT_EQ(workspace.serializeLayout(), layout);
  ASSERT_EQ(workspace.panes().size(), 4u);
  // One of the four panes has to be a node graph editor, since that is where the sandbox is shown.
  EXPECT_EQ(workspace.getNodeGraphEditors().size(), 1u);
}

TEST_F(VorWindowTest, OpeningMakesTheSandboxShowsItAndRuns) {
  VorluxWindow::ShowWindow(0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->visible());
  EXPECT_TRUE(VorluxWindow::CheckWindow());
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  ASSERT_NE(sandbox, nullptr);
  EXPECT_STREQ(sandbox->name(), "Vorlux Sandbox");
  EXPECT_EQ(sandbox->graphOwner(), Root());
  // The window's default graph and the editor's content are set separately, and both must be the
  // sandbox.
  EXPECT_EQ(Window()->defaultGraph(), sandbox);
  ASSERT_NE(VorluxWindow::GetSandboxEditor(), nullptr);
  EXPECT_EQ(VorluxWindow::GetSandboxEditor()->contentGraph(), sandbox);
  // The stored text was empty before, so opening has also filled it in with the built-in layout.
  EXPECT_EQ(VorluxWindow::current_layout_xml, VorluxWindow::DefaultLayoutXml());
  EXPECT_EQ(VorluxWindow::GetLayout(), VorluxWindow::DefaultLayoutXml());
  EXPECT_TRUE(ApiProjectManager::projectSettings()->getBool(35));
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Running);
  EXPECT_NE(DebugLogText().find("Creating sandbox"), std::string::npos);
}

TEST_F(VorWindowTest, ShowingAHeldWindowOnlyShowsItAgain) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  // Used as a marker. A full opening sets Running, so a state that is still Paused at the end
  // proves that neither call below went that way.
  VorluxManager::SetRenderState(VorluxManager::Paused);
  // The log may already hold such lines, so the count before is compared with the count after
  // instead of expecting a fixed number.
  size_t created = Count(DebugLogText(), "Creating sandbox");

  VorluxWindow::ShowWindow(0);  // visible: nothing at all
  // Hides the window behind VorluxWindow's back: main_window still points to it, and that is what
  // makes the next call a mere showing.
  ASSERT_TRUE(testing::simulateHideWindow());
  VorluxWindow::ShowWindow(0);  // hidden but held: shown again
  EXPECT_TRUE(Window()->visible());
  EXPECT_EQ(VorluxWindow::sandbox.get(), sandbox);
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Paused);
  EXPECT_EQ(Count(DebugLogText(), "Creating sandbox"), created);
}

TEST_F(VorWindowTest, AHiddenWindowIsForgottenByTheCheckAndReopenedInFull) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  ASSERT_TRUE(testing::simulateHideWindow());
  // This check makes the difference from the test above: it clears main_window when it finds the
  // window hidden, and the next ShowWindow then goes through the full opening.
  EXPECT_FALSE(VorluxWindow::CheckWindow());
  EXPECT_EQ(VorluxWindow::main_window, nullptr);
  // Without a held window there are no panes to describe, so the answer is empty even though a
  // layout text is stored.
  EXPECT_EQ(VorluxWindow::GetLayout(), "");
  VorluxManager::SetRenderState(VorluxManager::Paused);

  // No material in the root graph: the old sandbox and its contents stay.
  ApiNode* kept = ApiNode::create(33, sandbox, false);
  VorluxWindow::ShowWindow(0);
  EXPECT_TRUE(VorluxWindow::CheckWindow());
  EXPECT_EQ(VorluxWindow::sandbox.get(), sandbox);
  EXPECT_FALSE(testing::isDestroyed(kept));
  // Reopening in full starts rendering again, unlike showing a held window, although the sandbox
  // is the same one.
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Running);
}

TEST_F(VorWindowTest, AMaterialInTheRootGraphMakesANewSandboxAndTheOldOneGoes) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraph* old = VorluxWindow::sandbox.get();
  VorluxWindow::materials.push_back({});
  // The material in the root graph is what makes CreateSandbox replace the sandbox. Without one
  // the old sandbox stays, as the test above shows.
  Make(17);
  VorluxWindow::CloseWindow();  // keeps no sandbox: build one by hand
  VorluxWindow::CreateSandbox();
  ApiNodeGraph* first = VorluxWindow::sandbox.get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(testing::isDestroyed(old));
  // Filled again right before the call, so that the empty list at the end shows that making a new
  // sandbox clears it.
  VorluxWindow::materials.push_back({});
  VorluxWindow::CreateSandbox();
  EXPECT_NE(VorluxWindow::sandbox.get(), first);
  // The pointer is used as a key for the test engine's record of destroyed items. It must not be
  // dereferenced any more.
  EXPECT_TRUE(testing::isDestroyed(first));
  EXPECT_TRUE(VorluxWindow::materials.empty());
}

TEST_F(VorWindowTest, LayoutTextWaitsForTheWindowAndEmptyMeansBuiltIn) {
  // No window is held yet, so the text is merely stored. GetLayout describes the window and stays
  // empty until ShowWindow has applied the text.
  VorluxWindow::SetLayout(kOtherLayout);
  EXPECT_EQ(VorluxWindow::GetLayout(), "");
  VorluxWindow::ShowWindow(0);
  EXPECT_EQ(VorluxWindow::GetLayout(), kOtherLayout);
  ASSERT_NE(VorluxWindow::GetSandboxEditor(), nullptr);
  EXPECT_EQ(VorluxWindow::GetSandboxEditor()->pluginId(), 80);

  // With the window open the change takes effect at once, in the stored text and in the panes
  // alike.
  VorluxWindow::SetLayout("");
  EXPECT_EQ(VorluxWindow::current_layout_xml, VorluxWindow::DefaultLayoutXml());
  EXPECT_EQ(VorluxWindow::GetLayout(), VorluxWindow::DefaultLayoutXml());

  // The user's rearrangement is kept by SaveCurrentLayout, not by GetLayout.
  ASSERT_TRUE(testing::simulateUserLayoutChange(kOtherLayout));
  EXPECT_EQ(VorluxWindow::GetLayout(), kOtherLayout);
  EXPECT_EQ(VorluxWindow::current_layout_xml, VorluxWindow::DefaultLayoutXml());
  // Copies the present panes into the stored text. Up to here the two differ: GetLayout already
  // gives the user's layout while the stored one is still the built-in.
  VorluxWindow::SaveCurrentLayout();
  EXPECT_EQ(VorluxWindow::current_layout_xml, kOtherLayout);
}

TEST_F(VorWindowTest, ARefusedLayoutLeavesTheWindowWithPanesAndTheTextStored) {
  // The engine keeps the panes it has; the text stays stored for the caller.
  ApiMainWindow::fetchOrCreateInstance(nullptr, nullptr)->projectWorkspace()->loadLayout(kOtherLayout);
  // Well-formed XML but no workspace, so the engine refuses it when the window opens and the panes
  // loaded just before remain.
  VorluxWindow::SetLayout("<layout/>");
  VorluxWindow::ShowWindow(0);
  EXPECT_EQ(VorluxWindow::current_layout_xml, "<layout/>");
  EXPECT_EQ(VorluxWindow::GetLayout(), kOtherLayout);  // the present layout is kept
  ASSERT_NE(VorluxWindow::GetSandboxEditor(), nullptr);
  // A refused layout must not stop the rest of the opening: the sandbox is still put into the
  // editor that the kept panes provide.
  EXPECT_EQ(VorluxWindow::GetSandboxEditor()->contentGraph(), VorluxWindow::sandbox.get());
}

TEST_F(VorWindowTest, ShutdownKeepsTheLayoutDropsTheSandboxAndStops) {
  VorluxWindow::ShowWindow(0);
  // Makes the panes differ from the stored text, so that the check after closing can tell that
  // CloseWindow saved them.
  ASSERT_TRUE(testing::simulateUserLayoutChange(kOtherLayout));
  // Remembered now because closing resets the shared pointer, and the graph's end could not be
  // asked about afterwards.
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  VorluxWindow::CloseWindow();
  EXPECT_EQ(VorluxWindow::current_layout_xml, kOtherLayout);
  EXPECT_TRUE(testing::isDestroyed(sandbox));
  EXPECT_EQ(VorluxWindow::sandbox, nullptr);
  EXPECT_FALSE(Window()->visible());
  EXPECT_EQ(Window()->defaultGraph(), nullptr);  // no pointer to the gone graph
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Stopped);
  EXPECT_FALSE(VorluxWindow::CheckWindow());
  VorluxWindow::CloseWindow();  // nothing left to close
}

TEST_F(VorWindowTest, TheUserCloseStopsAndKeepsTheSandboxWithoutAFrontEnd) {
  // No VorluxPlugin here: the failed call back is swallowed and logged.
  VorluxWindow::ShowWindow(0);
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  // The user's close takes another path than CloseWindow: the window is forgotten and rendering
  // stops in both, but here the sandbox survives with its contents for the next opening.
  ASSERT_TRUE(testing::simulateUserCloseWindow());
  EXPECT_EQ(VorluxWindow::main_window, nullptr);
  EXPECT_FALSE(VorluxWindow::CheckWindow());
  EXPECT_EQ(VorluxManager::GetRenderState(), VorluxManager::Stopped);
  EXPECT_EQ(VorluxWindow::sandbox.get(), sandbox);
  EXPECT_FALSE(testing::isDestroyed(sandbox));
}

TEST_F(VorWindowTest, AGoneEditorIsForgottenAndRecentringSkipsIt) {
  VorluxWindow::ShowWindow(0);
  ASSERT_NE(VorluxWindow::GetSandboxEditor(), nullptr);
  // The editor goes while the window stays, so a stored pointer to it would dangle.
  // GetSandboxEditor has to give null instead.
  ASSERT_TRUE(testing::simulateEditorPaneClosed());
  EXPECT_EQ(VorluxWindow::GetSandboxEditor(), nullptr);
  Vec2<float> before = VorluxWindow::sandbox->viewCenter();
  // The centre is worked out from the size of the editor, so without one the call must leave the
  // view where it was.
  VorluxWindow::Recenter();
  EXPECT_EQ(VorluxWindow::sandbox->viewCenter(), before);
}

TEST_F(VorWindowTest, RecentringUsesFourTenthsOfTheEditorUnlessSuspended) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraphEditor* editor = VorluxWindow::GetSandboxEditor();
  ASSERT_NE(editor, nullptr);
  // The centre is 0.4 times the size: 0.4 x 500 = 200 and 0.4 x 300 = 120. The position 10, 20 has
  // no part in it.
  editor->place(10, 20, 500, 300);
  VorluxWindow::suspend_recenter = true;
  VorluxWindow::Recenter();
  EXPECT_NE(VorluxWindow::sandbox->viewCenter(), (Vec2<float>{200.0f, 120.0f}));
  VorluxWindow::suspend_recenter = false;
  VorluxWindow::Recenter();
  EXPECT_EQ(VorluxWindow::sandbox->viewCenter(), (Vec2<float>{200.0f, 120.0f}));
}

TEST_F(VorWindowTest, OwnersAndTheirNames) {
  VorluxWindow::ShowWindow(0);
  // Its nodes belong to neither the root graph nor the sandbox directly. Ownership is judged by
  // the immediate graph, so a node in here is "unknown" even though the nested graph lies in the
  // root.
  ApiNodeGraph* nested = ApiNodeGraph::create(1, Root());
  struct Case {
    ApiNode* node;
    char const* name;
  } cases[] = {
      {nullptr, "none"},
      {Make(33), "root"},
      {ApiNode::create(33, VorluxWindow::sandbox.get(), false), "sandbox"},
      {ApiNode::create(33, nested, false), "unknown"},
  };
  for (Case const& c : cases) {
    std::ostringstream name;
    name << VorluxWindow::CheckOwner(c.node);
    EXPECT_EQ(name.str(), c.name);
  }
  std::ostringstream seven;
  // A value outside the enumeration is printed as its number, so a log line stays readable instead
  // of showing nothing.
  seven << static_cast<VorluxWindow::Owner>(7);
  EXPECT_EQ(seven.str(), "7");
}

TEST_F(VorWindowTest, ExtentsOfGraphsAndPanes) {
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  auto empty = GetExtent(graph);
  EXPECT_EQ(empty.first, (Vec2<float>{0, 0}));
  EXPECT_EQ(empty.second, (Vec2<float>{0, 0}));
  // The cast picks the overload, because a bare nullptr would fit both the graph and the component
  // version.
  EXPECT_EQ(GetExtent(static_cast<ApiNodeGraph*>(nullptr)).second, (Vec2<float>{0, 0}));
  ApiNode::create(33, graph, false)->setPosition({-10, 40});
  ApiNode::create(33, graph, false)->setPosition({30, 5});
  auto box = GetExtent(graph);
  EXPECT_EQ(box.first, (Vec2<float>{-10, 5}));
  // The second value is a size, not the far corner: 30 - (-10) = 40 and 40 - 5 = 35. It spans the
  // node positions alone, so the extent of the nodes themselves is not added.
  EXPECT_EQ(box.second, (Vec2<float>{40, 35}));

  ApiNodeGraphEditor pane;
  pane.place(3, 4, 50, 60);
  auto place = GetExtent(static_cast<ApiGuiComponent*>(&pane));
  EXPECT_EQ(place.first, (Vec2<float>{3, 4}));
  // For a pane the pair is its position and its size just as placed, the same meaning as for
  // graphs.
  EXPECT_EQ(place.second, (Vec2<float>{50, 60}));
  EXPECT_EQ(GetExtent(static_cast<ApiGuiComponent*>(nullptr)).second, (Vec2<float>{0, 0}));
}

TEST_F(VorWindowTest, ResetKeepsTheRenderTargetEmptyAndClearsTheRest) {
  VorluxWindow::ShowWindow(0);
  ApiNodeGraph* sandbox = VorluxWindow::sandbox.get();
  ApiNode* in_sandbox = ApiNode::create(33, sandbox, false);
  // This is not the node that RenderTarget() returns, so the reset must treat it like any other
  // node of the scene.
  ApiNode* stray_target = Make(56);
  ApiNode* loose = Make(33);
  ApiNode* geometry = Make(1);
  // Gives the render target an input that the reset destroys. Pin 111 must be empty afterwards, or
  // it would point to a node that is gone.
  ASSERT_TRUE(VorluxManager::RenderTarget()->connectTo(111, geometry, true, false));
  VorluxWindow::materials.push_back({});

  AppManager::ResetScene();
  ApiNode* target = VorluxManager::RenderTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(testing::isDestroyed(target));
  EXPECT_TRUE(testing::isDestroyed(geometry));
  EXPECT_EQ(target->inputNode(111), nullptr);
  EXPECT_TRUE(testing::isDestroyed(stray_target));
  EXPECT_TRUE(testing::isDestroyed(loose));
  EXPECT_TRUE(testing::isDestroyed(in_sandbox));
  // The sandbox graph itself has to stay because the window and its editor still show it. Just its
  // contents are removed.
  EXPECT_FALSE(testing::isDestroyed(sandbox));
  EXPECT_EQ(sandbox->ownedItemCount(), 0u);
  EXPECT_TRUE(VorluxWindow::materials.empty());
  EXPECT_TRUE(VorluxWindow::CheckWindow());
  // Only the render target and the sandbox are left in the root graph.
  EXPECT_EQ(Root()->ownedItemCount(), 2u);
}

}  // namespace
}  // namespace Vorlux
