// The deletion watch: what it writes to the debug log when the engine
// reports a deletion, and when it writes nothing.
#include "nodegraph/deletion_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vorlux/change_manager.h>
#include <vorlux/testing.h>

#include "engine_fixture.h"
#include "nodegraph/node_utils.h"
#include "utils/debug_log.h"
#include "utils/files.h"

namespace Vorlux {
namespace {

// The message part of each debug-log line (after pid, thread and timestamp).
std::vector<std::string> LoggedMessages() {
  std::ifstream in(Debug::LogFilePath(), std::ios::binary);
  std::vector<std::string> messages;
  for (std::string line; std::getline(in, line);) {
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    messages.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
  }
  return messages;
}

std::string Address(void const* pointer) {
  std::ostringstream text;
  text << pointer;
  return text.str();
}

class DeletionWatchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(Strings::GetUserHome() + "/Documents/Vorlux/SketchUp/logs");
    std::remove(Debug::LogFilePath().c_str());
  }
};

TEST_F(DeletionWatchTest, WatchedDeletionsAreLoggedWhenTheEngineDeliversThem) {
  ApiNode* material = Make(17);
  material->setName("Wood");
  ApiNode* image = Make(34);
  ASSERT_TRUE(material->connectTo(30, image));  // the material has a free input, the image a user

  NodeUtils::WatchForDelete(material, true);
  NodeUtils::WatchForDelete(image, true);
  ASSERT_TRUE(testing::simulateUserDelete(material));
  EXPECT_TRUE(LoggedMessages().empty());  // nothing before delivery
  testing::deliverPendingEvents();
  // The item as it was: type and name stay readable, its links are gone.
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Destroying " + Address(material) + " VORLUX_MAT_DIFFUSE \"Wood\" in 0/0 out 0"});

  ApiNode* pointer = image;
  NodeUtils::SafeDestroy(pointer);
  ApiChangeManager::update();
  ASSERT_EQ(LoggedMessages().size(), 2u);
  EXPECT_EQ(LoggedMessages()[1],
            "Destroying " + Address(image) + " VORLUX_IMAGE_TEXTURE \"Image texture\" in 0/0 out 0");
}

TEST_F(DeletionWatchTest, NothingIsLoggedForOtherChangesStoppedWatchesOrNull) {
  ApiNode* renamed = Make(17);
  ApiNode* stopped = Make(17);
  ApiNode* unwatched = Make(17);
  NodeUtils::WatchForDelete(renamed, true);
  NodeUtils::WatchForDelete(stopped, true);
  NodeUtils::WatchForDelete(stopped, false);
  NodeUtils::WatchForDelete(nullptr, true);
  NodeUtils::WatchForDelete(nullptr, false);

  ASSERT_TRUE(testing::simulateUserRename(renamed, "New name"));
  ASSERT_TRUE(testing::simulateUserSetPinValue(renamed, 218, true));
  ASSERT_TRUE(testing::simulateUserDelete(stopped));
  ASSERT_TRUE(testing::simulateUserDelete(unwatched));
  testing::deliverPendingEvents();
  EXPECT_TRUE(LoggedMessages().empty());

  // Watching twice is one watch: one line.
  NodeUtils::WatchForDelete(renamed, true);
  ASSERT_TRUE(testing::simulateUserDelete(renamed));
  testing::deliverPendingEvents();
  EXPECT_EQ(LoggedMessages().size(), 1u);
}

TEST_F(DeletionWatchTest, AWatchedGraphReportsItselfAndTheItemsDeletedFromIt) {
  ApiNodeGraph* graph = ApiNodeGraph::create(1, Root());
  graph->setName("Group");
  ApiNode* inside = ApiNode::create(16, graph, false);
  inside->setName("Gloss");
  ApiNode* other = ApiNode::create(16, graph, false);
  NodeUtils::WatchForDelete(graph, true);

  // The engine tells a graph's observers about items deleted from it.
  ASSERT_TRUE(testing::simulateUserDelete(inside));
  testing::deliverPendingEvents();
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Destroying " + Address(inside) + " VORLUX_MAT_GLOSSY \"Gloss\" in 0/0 out 0"});

  // Items that go with the graph are reported too, before the graph itself.
  std::string other_line = "Destroying " + Address(other) + " VORLUX_MAT_GLOSSY \"" + other->name() + "\" in 0/0 out 0";
  ASSERT_TRUE(testing::simulateUserDelete(graph));
  testing::deliverPendingEvents();
  std::vector<std::string> lines = LoggedMessages();
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], other_line);
  EXPECT_EQ(lines[2], "Destroying " + Address(graph) + " GT_STANDARD \"Group\"");
}

TEST_F(DeletionWatchTest, WatchesStartAndStopFromSeveralThreads) {
  std::vector<ApiNode*> nodes;
  for (int i = 0; i < 8; ++i) nodes.push_back(Make(17));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&nodes, t] {
      for (int round = 0; round < 200; ++round)
        for (size_t i = t; i < nodes.size(); i += 4) NodeUtils::WatchForDelete(nodes[i], round % 2 == 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread ended on an odd round: every watch is stopped.
  for (ApiNode* node : nodes) ASSERT_TRUE(testing::simulateUserDelete(node));
  testing::deliverPendingEvents();
  EXPECT_TRUE(LoggedMessages().empty());
}

}  // namespace
}  // namespace Vorlux
