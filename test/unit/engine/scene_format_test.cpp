// The scene text format: export then import gives the same scene (every
// node, link, internal node, attribute and pin value, floats bit for bit),
// file paths are element text, and text that is not a scene changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>
#include "scene_document.h"
#include "scene_io.h"
#include "scene_package.h"

namespace Vorlux {
namespace {

// Roots are created with this version, exports write it into the text, and an import hands it
// back.
constexpr uint32_t kVersion = 3080100;
// Nothing here creates the file: a plain export and import carry the path as text. Its folders are
// what the regular expression in TexturePathIsElementTextThatTextRewritesReach looks for.
constexpr char kTexture[] = "/Users/a/Documents/Vorlux/SketchUp/temp/textures/w.png";

// Temporary root graphs, destroyed at the end of each test.
class SceneTest : public ::testing::Test {
 protected:
  // The fixture owns the root and destroys it in TearDown, so tests must not do so. EXPECT is used
  // because ASSERT returns without a value and does not compile in a function that returns one.
  ApiRootNodeGraph* NewRoot() {
    ApiRootNodeGraph* root = ApiRootNodeGraph::create(kVersion);
    EXPECT_NE(root, nullptr);
    roots_.push_back(root);
    return root;
  }
  void TearDown() override {
    // The switches outlive a test. RefusedNodeTypeIsLeftOutOfAnImport, for one, leaves its switch
    // on, and without the reset the following tests could not create nodes of that type.
    testing::resetFailureSwitches();
    for (ApiRootNodeGraph* root : roots_) root->destroy();
  }
  // No base folder, so paths are written as they are; true includes the internal nodes.
  static std::string Export(ApiRootNodeGraph* root) { return root->exportToString(nullptr, true); }
  // Imports without a base folder or a callback for missing files. The version is copied out even
  // after a failed import, and then may still be the 0 it started with.
  static bool Import(ApiRootNodeGraph* root, std::string const& text, uint32_t* version_out = nullptr) {
    uint32_t version = 0;
    bool ok = root->import(text.data(), text.size(), nullptr, version, nullptr, nullptr);
    if (version_out) *version_out = version;
    return ok;
  }
  std::vector<ApiRootNodeGraph*> roots_;
};

// Values that a careless trip through text would change. 1/3 needs nine significant digits, -0
// equals 0 in a comparison but differs in its sign bit, and 16777217 has no float of its own and
// is stored as 16777216.
float const kOddFloats[] = {0.1f,
                            1.0f / 3.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::infinity(),
                            16777217.0f,
                            1e-30f,
                            3.4028e38f};

// A scene with every kind of content: internal nodes with pin values, a
// default input removed, free nodes linked across a nested graph, dynamic
// pins (material slots, group inputs), arrays, matrices, texts and a path.
void BuildScene(ApiRootNodeGraph* g) {
  ApiNode* rt = ApiNode::create(56, g, true);
  rt->setName("Default View");
  rt->setUIOperationFlags(4);
  rt->setPosition({10.5f, -3.25f});
  rt->setPinValue(198, Vec2<int32_t>{800, 600});
  // Creates a node of type 13 inside pin 19. It belongs to the pin and not to the graph, which the
  // import has to reproduce.
  ApiNode* cam = rt->createInternal(19, 13, true, true);
  cam->setPinValue(53, 47.123456f);
  cam->setPinValue(133, Vec3<float>{1.1f, 2.2f, 1.0f / 3.0f});
  cam->setPinValue(95, Vec2<float>{0.1f, -0.2f});
  cam->setPinValue(130, true);
  cam->setPinValue(228, 3);
  // Creating the render target already filled pin 43, while pin 19 above had to be given its node.
  ApiNode* env = rt->connectedNode(43);
  // A failing ASSERT leaves only this helper; the calling test carries on with a half-built scene,
  // its failure already recorded.
  ASSERT_NE(env, nullptr);
  env->setPinValue(217, Vec3<float>{0.05f, 0.31f, 0.99f});
  ApiNode* sun = env->connectedNode(231);
  ASSERT_NE(sun, nullptr);
  sun->setPinValue(91, 12.5f);
  sun->setPinValue(115, 7);
  rt->connectTo(136, nullptr, true, false);  // the default post-processing goes

  ApiNode* mesh = ApiNode::create(1, g, true);
  mesh->setName("Mesh <1> & \"co\"");
  std::vector<Vec3<float>> positions;
  // -infinity also yields +infinity in y, and half of the smallest denormal rounds to 0 in z.
  for (float f : kOddFloats) positions.push_back({f, -f, f * 0.5f});
  mesh->setArray(190, std::move(positions), false);
  // Two triangles over the first three positions. The polygon sizes 3 and 3 have to add up to
  // these six indices, and the slot numbers 0 and 1 below refer to the two slot names.
  mesh->setArray(120, std::vector<int32_t>{0, 1, 2, 2, 1, 0}, false);
  mesh->setArray(189, std::vector<int32_t>{3, 3}, false);
  mesh->setArray(114, std::vector<int32_t>{0, 1}, false);
  char const* slots[] = {"mat_1", "mat_2"};
  mesh->setArray(63, slots, 2, false);
  mesh->set(40, false, false);
  mesh->set(41, 0.1f, false);
  // The writes above pass false to put off evaluation, so this one call takes them in together.
  mesh->evaluate();

  ApiNode* plain = ApiNode::create(17, g, true);
  plain->setName("Plain");
  ApiNode* colour = plain->createInternal(30, 33, true, true);
  colour->set(185, Vec3<float>{0.25f, 0.5f, 1.0f / 3.0f}, true);
  ApiNode* textured = ApiNode::create(16, g, true);
  // Leading spaces, a tab and a line break are a hard case for XML: a parser turns raw tabs and
  // line breaks in an attribute value into spaces, so they survive there only as character
  // references.
  textured->setName("  Textured\twith\nodd text  ");
  ApiNode* image = textured->createInternal(30, 34, true, true);
  image->set(34, kTexture, false);
  // The path was set without evaluation. This second write evaluates the node with the path
  // already in place.
  image->set(124, false, true);
  Matrix<float> uv = gIdentityMatrixF;
  uv.m[0][0] = 2.5f;
  uv.m[1][3] = 0.125f;
  image->setPinValue(243, uv);

  ApiNode* map = ApiNode::create(2, g, true);
  map->connectTo(59, mesh, true, false);
  // The material pins exist only after evaluation, when the node has seen the mesh's slots. One
  // pin for the mesh and two for mat_1 and mat_2 make the three that connectToIx needs below.
  map->evaluate();
  ASSERT_GE(map->pinCount(), 3u);
  map->connectToIx(1, plain, true, false);
  map->connectToIx(2, textured, true, false);

  ApiNode* scatter = ApiNode::create(5, g, true);
  scatter->connectTo(59, map, true, false);
  Matrix<float> m = gIdentityMatrixF;
  m.m[0][3] = 1.0f / 7.0f;
  scatter->setArray(170, std::vector<Matrix<float>>{gIdentityMatrixF, m}, true);
  scatter->setArray(279, std::vector<int32_t>{1, 2}, true);

  ApiNode* group = ApiNode::create(3, g, true);
  // The evaluation in this call makes the three inputs at once. Just the first gets connected, so
  // the export also has to carry two empty ones.
  group->set(113, 3, true);
  ASSERT_EQ(group->pinCount(), 3u);
  group->connectToIx(0, scatter, true, false);
  rt->connectTo(111, group, true, false);

  ApiNodeGraph* sandbox = ApiNodeGraph::create(GT_STANDARD, g);
  sandbox->setName("Vorlux Sandbox");
  sandbox->recenter({5.5f, -6.0f});
  // This node lies in the nested graph but links to a material of the root graph, so links have to
  // be resolved across graphs and not within one.
  ApiNode* link = ApiNode::create(30007, sandbox, true);
  link->setUIOperationFlags(4);
  link->setPosition({100, 300});
  link->connectTo(82, plain, true, false);
}

TEST_F(SceneTest, ExportThenImportGivesTheSameScene) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = Export(original);

  ApiRootNodeGraph* copy = NewRoot();
  uint32_t version = 0;
  ASSERT_TRUE(Import(copy, text, &version)) << testing::lastSceneError();
  EXPECT_EQ(version, kVersion);
  // Equal text covers order and ids too: the copy has to number and list its nodes just as the
  // original does.
  EXPECT_EQ(Export(copy), text);

  // The same seen through the API, not only through the text.
  ApiNode* rt = copy->findFirstNode(56);
  ASSERT_NE(rt, nullptr);
  EXPECT_STREQ(rt->name(), "Default View");
  EXPECT_EQ(rt->uiOperationFlags(), 4u);
  EXPECT_EQ(rt->connectedNode(136), nullptr) << "a removed default input stays removed";
  EXPECT_EQ(rt->getPinInt2(198), (Vec2<int32_t>{800, 600}));
  ApiNode* cam = rt->connectedNode(19);
  ASSERT_NE(cam, nullptr);
  // The camera must come back inside its pin; a free node linked to the pin would look the same in
  // the checks of its values.
  EXPECT_TRUE(cam->pinOwned());
  EXPECT_EQ(cam->getPinFloat(53), 47.123456f);
  EXPECT_EQ(cam->getPinFloat3(133).z, 1.0f / 3.0f);
  EXPECT_EQ(rt->connectedNode(43)->connectedNode(231)->getPinInt(115), 7);

  ApiNode* mesh = copy->findFirstNode(1);
  ApiArray<Vec3<float>> positions = mesh->getFloat3Array(190);
  ASSERT_EQ(positions.size(), std::size(kOddFloats));
  // Compares bytes because == would take +0 for -0. Position 2 is the one made from -0.0f.
  for (size_t i = 0; i < positions.size(); ++i)
    EXPECT_EQ(std::memcmp(&positions[i].x, &kOddFloats[i], sizeof(float)), 0) << "float " << i;
  EXPECT_EQ(std::signbit(positions[2].x), true) << "-0 keeps its sign";
  EXPECT_STREQ(mesh->name(), "Mesh <1> & \"co\"");

  ApiNode* map = copy->findFirstNode(2);
  ApiNode* group = rt->connectedNode(111);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->type(), 3);
  EXPECT_EQ(group->pinCount(), 3u);
  // Follows the chain from group through scatter to material map, so nodes linked to the wrong
  // copy would be noticed.
  EXPECT_EQ(group->connectedNodeIx(0)->connectedNode(59), map);
  EXPECT_EQ(map->connectedNode(59), mesh);
  ApiNode* plain = map->connectedNodeIx(1);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->name(), "Plain");
  EXPECT_EQ(plain->connectedNode(30)->getFloat3(185), (Vec3<float>{0.25f, 0.5f, 1.0f / 3.0f}));
  ApiNode* textured = map->connectedNodeIx(2);
  EXPECT_STREQ(textured->name(), "  Textured\twith\nodd text  ");
  EXPECT_STREQ(textured->connectedNode(30)->getString(34), kTexture);

  // The link node in the nested graph still stands for the same material.
  ApiItem* sandbox = copy->findItemByName("Vorlux Sandbox");
  ASSERT_NE(sandbox, nullptr);
  ASSERT_NE(sandbox->toGraph(), nullptr);
  EXPECT_EQ(sandbox->toGraph()->viewCenter(), (Vec2<float>{5.5f, -6.0f}));
  ApiNode* link = sandbox->toGraph()->findFirstNode(30007);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->connectedNode(82), plain);
  ApiNodeArray users;
  plain->destinationNodes(users);
  // The two users are the material map and the link node in the nested graph.
  EXPECT_EQ(users.size(), 2u);
}

// A file is rendered elsewhere: it names the render target the engine
// renders when the graph holds it, of several, and an import finds it.
TEST_F(SceneTest, FilesMarkTheEngineRenderTargetAndImportsFindIt) {
  ApiRootNodeGraph* root = NewRoot();
  ApiNode::create(56, root, true)->setName("first page");
  ApiNode* second = ApiNode::create(56, root, true);
  second->setName("second page");
  // The second target is chosen so that an import which merely took the first one it finds would
  // fail.
  ASSERT_TRUE(ApiRenderEngine::setRenderTargetNode(second));
  char dir[] = "/tmp/vorlux-mark-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  for (char const* name : {"/scene.vxs", "/scene.vxpk"}) {
    SCOPED_TRACE(name);
    std::string path = std::string(dir) + name;
    ASSERT_TRUE(root->exportToFile(path.c_str()));
    ApiRootNodeGraph* copy = NewRoot();
    ASSERT_TRUE(copy->import(path.c_str()));
    ApiNode* marked = SceneIo::LastImportRenderTarget();
    ASSERT_NE(marked, nullptr);
    // The node found must be the imported one; the original carries the same name.
    EXPECT_EQ(marked->graphOwner(), copy);
    EXPECT_STREQ(marked->name(), "second page");
    // Text for other uses marks nothing, and its import finds nothing.
    ApiRootNodeGraph* plain = NewRoot();
    EXPECT_EQ(Export(root).find("renderTarget"), std::string::npos);
    ASSERT_TRUE(Import(plain, Export(root)));
    // An import without a mark clears the result of the one before, so a caller has to ask for the
    // render target before importing anything else.
    EXPECT_EQ(SceneIo::LastImportRenderTarget(), nullptr);
    // The folder must be empty by the end, as rmdir does not remove one with files in it.
    std::remove(path.c_str());
  }
  // The engine holds its render target beyond this test, and TearDown is about to destroy the root
  // that owns it.
  ApiRenderEngine::setRenderTargetNode(nullptr);
  ::rmdir(dir);
}

TEST_F(SceneTest, ImportAddsToWhatIsThere) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = Export(original);
  ApiRootNodeGraph* twice = NewRoot();
  ASSERT_TRUE(Import(twice, text));
  ASSERT_TRUE(Import(twice, text));
  ApiNodeArray targets;
  twice->findNodes(56, targets);
  ASSERT_EQ(targets.size(), 2u);
  // Both imports read the same ids. An id therefore has to be looked up among the nodes of its own
  // import; otherwise the second target would link to the first group.
  EXPECT_NE(targets[0]->connectedNode(111), targets[1]->connectedNode(111)) << "each import links its own copies";
}

TEST_F(SceneTest, TexturePathIsElementTextThatTextRewritesReach) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = Export(original);
  EXPECT_NE(text.find(std::string(">") + kTexture + "<"), std::string::npos);

  // What a host does to move texture paths into its own folder.
  std::regex folder(R"(>[^<>]+[/\\]Vorlux[/\\]SketchUp[/\\]temp[/\\]\w*textures[/\\]([^<>/\\]+)<)",
                    std::regex::ECMAScript | std::regex::icase);
  // $1 is the captured file name, so w.png stays and the folders before it change. The expression
  // expects the path between > and <, and would not find it inside an attribute value.
  std::string moved = std::regex_replace(text, folder, ">/home/b/Documents/Vorlux/SketchUp/temp/textures/$1<");
  // If the expression matched nothing, the text would come back unchanged and the import below
  // would prove little.
  ASSERT_NE(moved, text);
  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(Import(copy, moved));
  ApiNode* textured = copy->findFirstNode(16);
  EXPECT_STREQ(textured->connectedNode(30)->getString(34), "/home/b/Documents/Vorlux/SketchUp/temp/textures/w.png");
}

TEST_F(SceneTest, TextThatIsNoSceneChangesNothing) {
  // Besides broken XML, this covers links and render targets whose id no node has, the same id
  // used twice, "1 2" for a single float, two floats in an array whose elements take three, and a
  // value type that does not exist. A mistake anywhere refuses the whole text.
  char const* cases[] = {
      "",
      "not xml at all",
      "<vorluxScene format=\"1\">",  // unclosed
      "<otherRoot format=\"1\"/>",
      "<vorluxScene/>",  // no format
      "<vorluxScene format=\"99\"/>",
      "<vorluxScene format=\"1\"><node type=\"17\" name=\"no id\"/></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"17\"/><node id=\"1\" type=\"17\"/></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"17\"><pin id=\"18\" name=\"bump\" "
      "link=\"9\"/></node></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"41\" type=\"6\">1.5x</attr></node></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"41\" type=\"6\">1 2</attr></node></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"190\" type=\"8\" array=\"true\">1 "
      "2</attr></node></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"40\" type=\"1\">yes</attr></node></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\" x=\"left\"/></vorluxScene>",
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"41\" type=\"77\">1</attr></node></vorluxScene>",
      "<vorluxScene format=\"1\" renderTarget=\"2\"><node id=\"1\" type=\"56\"/></vorluxScene>",
      "<vorluxScene format=\"1\" renderTarget=\"first\"><node id=\"1\" type=\"56\"/></vorluxScene>",
  };
  ApiRootNodeGraph* root = NewRoot();
  // With one node already there, the count of 1 below shows both that a failed import adds nothing
  // and that it removes nothing.
  ApiNode::create(17, root, true);
  for (char const* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Import(root, text));
    EXPECT_FALSE(testing::lastSceneError().empty());
    EXPECT_EQ(root->ownedItemCount(), 1u);
  }
  uint32_t version = 0;
  EXPECT_FALSE(root->import(nullptr, 0, nullptr, version, nullptr, nullptr));
}

// The text is well formed, with a closing tag for each opening one, so depth is the only ground
// for refusal. A reader that called itself for each of the 200,000 nested elements could run out
// of stack and take the process down.
TEST_F(SceneTest, NestingPastAnySceneIsRefusedNotRecursedInto) {
  std::string text = "<vorluxScene format=\"1\"><node id=\"1\" type=\"17\">";
  for (int i = 0; i < 100000; ++i) text += "<pin name=\"bump\"><node type=\"17\">";
  for (int i = 0; i < 100000; ++i) text += "</node></pin>";
  text += "</node></vorluxScene>";
  ApiRootNodeGraph* root = NewRoot();
  EXPECT_FALSE(Import(root, text));
  EXPECT_EQ(root->ownedItemCount(), 0u);
}

TEST_F(SceneTest, EmptySceneImportsAndGivesItsVersion) {
  ApiRootNodeGraph* root = NewRoot();
  uint32_t version = 0;
  ASSERT_TRUE(Import(root, "<vorluxScene format=\"1\" version=\"7\"/>", &version));
  // The version handed back is the one in the text, here 7, not that of the engine.
  EXPECT_EQ(version, 7u);
  EXPECT_EQ(root->ownedItemCount(), 0u);
  // The imported 7 is not kept: an export writes the version the root was created with.
  EXPECT_EQ(Export(root),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vorluxScene format=\"1\" version=\"3080100\"/>\n");
}

TEST_F(SceneTest, UnknownTypesPinsAndAttributesAreSkipped) {
  ApiRootNodeGraph* root = NewRoot();
  // Node 1 has an unknown type and is left out, so the link to it from pin 18 ends up empty
  // without an error. That differs from a link to an id the text does not contain, which refuses
  // the import.
  char const* text =
      "<vorluxScene format=\"1\" version=\"1\">"
      "<node id=\"1\" type=\"99999\" name=\"future\"/>"
      "<node id=\"2\" type=\"17\" name=\"m\"><attr id=\"9999\" name=\"nothing\" type=\"2\">4</attr>"
      "<pin id=\"9999\" name=\"noSuchPin\" link=\"1\"/><pin id=\"18\" name=\"bump\" link=\"1\"/>"
      "<later>ignored</later></node></vorluxScene>";
  ASSERT_TRUE(Import(root, text)) << testing::lastSceneError();
  ASSERT_EQ(root->ownedItemCount(), 1u);
  ApiNode* m = root->findFirstNode(17);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->connectedNode(18), nullptr);
}

TEST_F(SceneTest, RefusedNodeTypeIsLeftOutOfAnImport) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = Export(original);
  // Switched on after BuildScene, which needs a node of this type itself. The import still
  // succeeds, and only the pin that would hold the node stays empty.
  testing::failNodeCreation(33);
  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(Import(copy, text));
  EXPECT_EQ(copy->findFirstNode(17)->connectedNode(30), nullptr);
  EXPECT_NE(copy->findFirstNode(56), nullptr);
}

TEST_F(SceneTest, ImportFailureSwitch) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = Export(original);
  ApiRootNodeGraph* copy = NewRoot();
  testing::failImport(true);
  EXPECT_FALSE(Import(copy, text));
  // The switch fails the import before anything is added, and the same text goes in once it is
  // off.
  EXPECT_EQ(copy->ownedItemCount(), 0u);
  testing::failImport(false);
  EXPECT_TRUE(Import(copy, text));
}

TEST_F(SceneTest, WithoutInternalNodesOnlyFreeNodesAreWritten) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string text = original->exportToString(nullptr, false);
  // Internal nodes are written without an id, as "<node type=", and free nodes begin with "<node
  // id=", so the two searches tell them apart.
  EXPECT_EQ(text.find("<node type=\"13\""), std::string::npos) << "no camera node";
  EXPECT_NE(text.find("<node id="), std::string::npos);
  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(Import(copy, text));
  // The new render target keeps what creation gave it.
  EXPECT_EQ(copy->findFirstNode(56)->connectedNode(19), nullptr);
}

// Every attribute type, single and array, on the table's own nodes, with
// values at the edges of their kind: import gives back every value exactly.
TEST_F(SceneTest, EveryAttributeTypeSingleAndArraySurvivesExportAndImport) {
  ApiRootNodeGraph* original = NewRoot();
  // The pairs of type and single or array that the writes below have covered. They are checked for
  // completeness before the export.
  std::set<std::pair<AttributeType, bool>> written;
  // ok is the result of the write made in the call itself. The type recorded is the one the node
  // declares for the attribute, not the one the test had in mind.
  auto wrote = [&](ApiItem* item, AttributeId id, bool ok) {
    ASSERT_TRUE(ok) << item->name() << " attribute " << id;
    ApiAttributeInfo const* info = item->attrInfo(id);
    written.insert({info->mType, info->mIsArray});
  };
  float const inf = std::numeric_limits<float>::infinity();
  float const nan = std::numeric_limits<float>::quiet_NaN();
  Matrix<float> m = gIdentityMatrixF;
  m.m[0][0] = 2.5f;
  m.m[0][1] = 1.0f / 3.0f;
  m.m[2][3] = -0.0f;
  m.m[1][3] = 1e-30f;

  ApiNode* mesh = ApiNode::create(1, original, true);
  wrote(mesh, 40, mesh->set(40, false, false));
  wrote(mesh, 161, mesh->set(161, INT32_MIN, false));
  wrote(mesh, 41, mesh->set(41, -0.0f, false));
  wrote(mesh, 120, mesh->setArray(120, std::vector<int32_t>{INT32_MIN, 0, INT32_MAX}, false));
  // Empty and blank strings, markup characters, line breaks, control characters and UTF-8. XML 1.0
  // does not allow characters such as \x01 even as references, so the format needs its own way to
  // write them.
  char const* slots[] = {"", "  ", "a<b>&c\"'", "tab\tnew\nline\r\n", "\x01\x1f ctl", "\xc3\xbc\xe2\x82\xac"};
  wrote(mesh, 63, mesh->setArray(63, slots, std::size(slots), false));
  ApiNode* ints = ApiNode::create(9, original, true);
  // Attribute 185 holds three integers on this node, three floats on the next and a string on the
  // one after, so its type follows from the node and not from the id alone.
  wrote(ints, 185, ints->set(185, Vec3<int32_t>{-1, INT32_MAX, INT32_MIN}, false));
  ApiNode* colour = ApiNode::create(33, original, true);
  wrote(colour, 185, colour->set(185, Vec3<float>{0.1f, 1.0f / 3.0f, -0.0f}, false));
  ApiNode* text = ApiNode::create(84, original, true);
  wrote(text, 185, text->set(185, "  padded\x01 \xc3\xbc  ", false));
  ApiNode* transform = ApiNode::create(29, original, true);
  wrote(transform, 171, transform->set(171, m, true));
  ApiNode* scatter = ApiNode::create(5, original, true);
  wrote(scatter, 170, scatter->setArray(170, std::vector<Matrix<float>>{m, gIdentityMatrixF}, false));

  ApiNode* buffer = ApiNode::create(40, original, true);
  wrote(buffer, 428, buffer->set(428, Vec2<int32_t>{INT32_MIN, 7}, false));
  wrote(buffer, 429, buffer->set(429, 1, false));
  // Attribute 430 is a single byte written through the integer setter. 200 is above 127 and would
  // come back negative if it were read as signed.
  wrote(buffer, 430, buffer->set(430, 200, false));
  wrote(buffer, 431, buffer->setArray(431, std::vector<unsigned char>{0, 1, 127, 128, 255}, false));
  wrote(buffer, 432, buffer->setArray(432, std::vector<Vec4<float>>{{0.1f, -0.0f, inf, nan}, {1, 2, 3, 4}}, false));
  wrote(buffer, 433, buffer->set(433, Vec4<int32_t>{1, -2, INT32_MAX, 4}, false));
  // 1e-45 is not a float of its own and rounds to the smallest denormal, the same value as the
  // first component.
  wrote(buffer, 434,
        buffer->set(434, Vec4<float>{std::numeric_limits<float>::denorm_min(), -inf, 0.5f, 1e-45f}, false));

  ApiNode* tiles = ApiNode::create(41, original, true);
  wrote(tiles, 435, tiles->set(435, "C:\\Users\\a b\\tiles\\wood_%u_%v.png", false));
  // A path that does not exist, a relative one and one with backslashes. Without a base folder or
  // callback, an import has to leave them as they are.
  char const* files[] = {"/tmp/no such dir/tile 1001.png", "relative/t.png", "\\\\server\\share\\t.exr"};
  wrote(tiles, 436, tiles->setArray(436, files, std::size(files), false));
  wrote(tiles, 437, tiles->setArray(437, std::vector<Vec2<int32_t>>{{0, 0}, {1, -1}, {INT32_MAX, 2}}, false));
  wrote(tiles, 438, tiles->set(438, Vec2<float>{0.1f, 16777217.0f}, false));
  wrote(tiles, 439, tiles->setArray(439, std::vector<Vec2<float>>{{-0.0f, inf}, {1.0f / 3.0f, 2}}, false));

  ApiNode* compact = ApiNode::create(42, original, true);
  std::vector<Vec3<float>> vertices;
  for (float f : kOddFloats) vertices.push_back({f, -f, f * 0.5f});
  wrote(compact, 190, compact->setArray(190, std::move(vertices), false));
  wrote(compact, 440, compact->setArray(440, std::vector<Vec3<int32_t>>{{0, 1, 2}, {2, 1, INT32_MAX}}, false));
  wrote(compact, 441, compact->setArray(441, std::vector<Vec4<int32_t>>{{0, 1, 2, 3}}, false));
  // std::vector<bool> packs its elements into bits, so there is no array of bool to point to as
  // there is for the other types.
  wrote(compact, 442, compact->setArray(442, std::vector<bool>{true, false, true}, false));
  wrote(compact, 443, compact->setArray(443, std::vector<float>(std::begin(kOddFloats), std::end(kOddFloats)), false));
  // The transform node is missing from this list because its single write has evaluated it
  // already.
  for (ApiItem* item : {mesh, ints, colour, text, scatter, buffer, tiles, compact}) item->evaluate();

  // A type added between AT_BOOL and AT_MATRIX fails here until a node above writes it in both
  // forms.
  for (AttributeType type = AT_BOOL; type <= AT_MATRIX; ++type)
    for (bool array : {false, true})
      EXPECT_TRUE(written.count({type, array})) << "no attribute of type " << type << (array ? " (array)" : "");

  std::string exported = Export(original);
  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(Import(copy, exported)) << testing::lastSceneError();
  EXPECT_EQ(Export(copy), exported);

  // Through the API too: every attribute of every node, floats bit for bit.
  for (ApiNode* node : {mesh, ints, colour, text, transform, scatter, buffer, tiles, compact}) {
    // These nodes are all of different types, so the type is enough to find the counterpart in the
    // copy.
    ApiNode* back = copy->findFirstNode(node->type());
    ASSERT_NE(back, nullptr) << node->name();
    ASSERT_EQ(back->attrCount(), node->attrCount());
    // Goes through the attributes that were never written as well, so defaults have to survive
    // too.
    for (uint32_t i = 0; i < node->attrCount(); ++i) {
      Scene::Attribute want, got;
      ASSERT_TRUE(Scene::CaptureAttribute(node, i, want));
      ASSERT_TRUE(Scene::CaptureAttribute(back, i, got));
      SCOPED_TRACE(std::string(node->name()) + " attribute " + want.name);
      EXPECT_EQ(got.ints, want.ints);
      EXPECT_EQ(got.strings, want.strings);
      EXPECT_EQ(got.bytes, want.bytes);
      ASSERT_EQ(got.floats.size(), want.floats.size());
      // Bit for bit (NaN payloads and -0 included); an empty vector may have
      // no data pointer at all, which memcmp must not be given.
      if (!want.floats.empty()) {
        EXPECT_EQ(std::memcmp(got.floats.data(), want.floats.data(), want.floats.size() * sizeof(float)), 0);
      }
    }
  }
  EXPECT_EQ(copy->findFirstNode(40)->getInt4(433), (Vec4<int32_t>{1, -2, INT32_MAX, 4}));
  EXPECT_EQ(copy->findFirstNode(41)->getStringArray(436).values(),
            std::vector<std::string>(std::begin(files), std::end(files)));
}

// A single value always holds one element: array writes of any other count
// are refused, so no write can make a scene that its own import refuses.
TEST_F(SceneTest, ArrayWritesKeepSingleValuesAtOneElement) {
  ApiRootNodeGraph* original = NewRoot();
  ApiNode* buffer = ApiNode::create(40, original, true);
  // Both forms of setArray, vector and pointer with count, are tried with two elements and with
  // none.
  Vec2<int32_t> const pairs[] = {{1, 2}, {3, 4}};
  EXPECT_FALSE(buffer->setArray(428, std::vector<Vec2<int32_t>>{{1, 2}, {3, 4}}, true));
  EXPECT_FALSE(buffer->setArray(428, std::vector<Vec2<int32_t>>{}, true));
  EXPECT_FALSE(buffer->setArray(428, pairs, 2, true));
  EXPECT_FALSE(buffer->setArray(428, pairs, 0, true));
  EXPECT_EQ(buffer->attrSize(428), 1u);
  // pairs + 1 points at the second pair, so {3, 4} below shows that the accepted write took
  // effect, where the refused ones had left the value alone.
  EXPECT_TRUE(buffer->setArray(428, pairs + 1, 1, true));
  EXPECT_EQ(buffer->getInt2(428), (Vec2<int32_t>{3, 4}));
  unsigned char const byte = 7;
  EXPECT_TRUE(buffer->setArray(430, &byte, 1, true)) << "one element is how a byte is written";
  EXPECT_EQ(buffer->getInt(430), 7);
  EXPECT_TRUE(buffer->setArray(431, std::vector<unsigned char>{}, true)) << "arrays may be empty";

  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(Import(copy, Export(original))) << testing::lastSceneError();
  EXPECT_EQ(copy->findFirstNode(40)->getInt2(428), (Vec2<int32_t>{3, 4}));
}

// ---------------------------------------------------------------- text level

TEST(SceneDocument, EveryAttributeTypeRoundTripsExactly) {
  using Scene::Attribute;
  // The document is built by hand, without an engine graph. Its attributes need not exist on a
  // real node, so any type can be combined with either form.
  Scene::Document doc;
  doc.version = 42;
  auto node = std::make_unique<Scene::Item>();
  node->id = 1;
  node->type = 1;
  node->name = "n";
  // The reference returned points into the vector and is valid only until the next call, which may
  // move the elements. It is therefore used within the same statement.
  auto add = [&](AttributeType type, bool array) -> Attribute& {
    node->attributes.emplace_back();
    Attribute& a = node->attributes.back();
    // The new element is already counted, so ids run from 1 and merely number the attributes.
    a.id = static_cast<AttributeId>(node->attributes.size());
    a.name = "a" + std::to_string(a.id);
    a.type = type;
    a.array = array;
    return a;
  };
  float const nan = std::numeric_limits<float>::quiet_NaN();
  for (bool array : {false, true}) {
    add(AT_BOOL, array).ints = array ? std::vector<int32_t>{1, 0, 1} : std::vector<int32_t>{1};
    add(AT_INT, array).ints = array ? std::vector<int32_t>{INT32_MIN, 0, INT32_MAX} : std::vector<int32_t>{-5};
    add(AT_INT2, array).ints = {1, -2};
    add(AT_INT3, array).ints = {1, -2, 3};
    // Values are stored flat, without marking where an element ends: eight integers are two
    // elements of four.
    add(AT_INT4, array).ints = array ? std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8} : std::vector<int32_t>{1, 2, 3, 4};
    add(AT_FLOAT, array).floats =
        array ? std::vector<float>(std::begin(kOddFloats), std::end(kOddFloats)) : std::vector<float>{0.1f};
    add(AT_FLOAT2, array).floats = {0.1f, -0.0f};
    add(AT_FLOAT3, array).floats = {std::numeric_limits<float>::infinity(), 1e-45f, 2.0f / 3.0f};
    add(AT_FLOAT4, array).floats = {1, 2, 3, 4};
    add(AT_FILENAME, array).strings = {"C:\\Users\\a b\\tex.png"};
    add(AT_STRING, array).strings = array ? std::vector<std::string>{"",
                                                                     " ",
                                                                     "a<b>&c\"'",
                                                                     "tab\tnew\nline\r\ncr",
                                                                     "\x01\x1f ctl",
                                                                     "\xc3\xbc\xe2\x82\xac"}
                                          : std::vector<std::string>{"  padded  "};
    add(AT_BYTE, array).bytes =
        array ? std::vector<unsigned char>{0, 1, 127, 128, 255} : std::vector<unsigned char>{200};
    std::vector<float> matrix(12);
    // Twelve floats are one matrix of 3 rows and 4 columns. The values 1/3 to 1/14 all differ, so
    // two swapped elements would show.
    for (int i = 0; i < 12; ++i) matrix[i] = 1.0f / (i + 3);
    add(AT_MATRIX, array).floats = matrix;
  }
  add(AT_FLOAT, false).floats = {nan};
  // An array without elements has to stay empty and not come back as one empty string.
  add(AT_STRING, true).strings = {};
  add(AT_MATRIX, true).floats = {};
  // node is null from here on, so add must not be called again; the attributes are read through
  // doc below.
  doc.items.push_back(std::move(node));

  std::string text = Scene::Write(doc);
  Scene::Document back;
  std::string error;
  ASSERT_TRUE(Scene::Read(text.data(), text.size(), back, error)) << error << "\n" << text;
  ASSERT_EQ(back.items.size(), 1u);
  EXPECT_EQ(back.version, 42u);
  auto const& want = doc.items[0]->attributes;
  auto const& got = back.items[0]->attributes;
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("attribute " + want[i].name + " of type " + std::to_string(want[i].type));
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].array, want[i].array);
    EXPECT_EQ(got[i].ints, want[i].ints);
    EXPECT_EQ(got[i].strings, want[i].strings);
    EXPECT_EQ(got[i].bytes, want[i].bytes);
    ASSERT_EQ(got[i].floats.size(), want[i].floats.size());
    for (size_t k = 0; k < want[i].floats.size(); ++k) {
      // NaN differs even from itself, and here it is enough that it stays NaN. Other values are
      // compared byte by byte.
      if (std::isnan(want[i].floats[k]))
        EXPECT_TRUE(std::isnan(got[i].floats[k]));
      else
        EXPECT_EQ(std::memcmp(&got[i].floats[k], &want[i].floats[k], sizeof(float)), 0) << k;
    }
  }
  // Writing what was read gives the same text, so repeated saves do not drift.
  EXPECT_EQ(Scene::Write(back), text);
}

// ---------------------------------------------------------------- files

class SceneFileTest : public SceneTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlux-scene-test-XXXXXX";
    // mkdtemp puts the folder's name into its argument, which is why pattern is a writable array
    // and not a pointer to a literal.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A variable that is not set and one that is empty are both kept as "", and TearDown unsets it
    // in either case. TMPDIR then points to the test's folder, so unpacked packages land there and
    // are removed with it.
    old_tmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The roots go first, while the files their nodes name still exist.
    SceneTest::TearDown();
    if (old_tmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_tmp_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Write(std::string const& name, std::string const& data) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, so the file
    // is closed by the end of the statement.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  // A file that cannot be opened gives an empty string, which then fails the comparison with the
  // expected content.
  static std::string Read(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::string old_tmp_;
};

TEST_F(SceneFileTest, VxsFileIsTheSceneText) {
  ApiRootNodeGraph* original = NewRoot();
  BuildScene(original);
  std::string path = dir_ + "/scene.vxs";
  ASSERT_TRUE(original->exportToFile(path.c_str())) << testing::lastSceneError();
  // The file equals the exported text because this graph does not hold the engine's render target;
  // otherwise the file would carry the mark as well.
  EXPECT_EQ(Read(path), Export(original));
  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(copy->import(path.c_str(), nullptr, nullptr)) << testing::lastSceneError();
  EXPECT_EQ(Export(copy), Export(original));
}

TEST_F(SceneFileTest, RelativePathsResolveAgainstTheSceneFile) {
  std::string path = Write("rel.vxs",
                           "<vorluxScene format=\"1\"><node id=\"1\" type=\"34\">"
                           "<attr id=\"34\" name=\"filename\" type=\"11\">tex/w.png</attr></node></vorluxScene>");
  ApiRootNodeGraph* root = NewRoot();
  ASSERT_TRUE(root->import(path.c_str(), nullptr, nullptr)) << testing::lastSceneError();
  // The path is joined to the folder of the scene file, although no such image exists there.
  EXPECT_EQ(std::string(root->findFirstNode(34)->getString(34)), dir_ + "/tex/w.png");
}

char const* ReplaceMissing(char const* missing, void* user) {
  // user is the vector the test passed to import. The returned path is a literal and so stays
  // valid after the call.
  static_cast<std::vector<std::string>*>(user)->push_back(missing);
  return "/replacement/found.png";
}

TEST_F(SceneFileTest, AssetBasePathAndMissingAssetCallback) {
  std::string present = Write("here.png", "x");
  ApiRootNodeGraph* original = NewRoot();
  ApiNode::create(34, original, true)->set(34, present.c_str(), true);
  // Of the three images, the first exists below the base folder, this one is missing below it, and
  // the next is missing outside it.
  ApiNode::create(34, original, true)->set(34, (dir_ + "/gone.png").c_str(), true);
  ApiNode::create(34, original, true)->set(34, "/elsewhere/kept.png", true);
  std::string text = original->exportToString(dir_.c_str(), true);
  EXPECT_NE(text.find(">here.png<"), std::string::npos) << "paths below the base are written relative";
  EXPECT_NE(text.find(">/elsewhere/kept.png<"), std::string::npos);

  std::vector<std::string> asked;
  ApiRootNodeGraph* copy = NewRoot();
  uint32_t version = 0;
  ASSERT_TRUE(copy->import(text.data(), text.size(), dir_.c_str(), version, &ReplaceMissing, &asked));
  ApiNodeArray images;
  copy->findNodes(34, images);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(std::string(images[0]->getString(34)), present);
  EXPECT_STREQ(images[1]->getString(34), "/replacement/found.png");
  EXPECT_STREQ(images[2]->getString(34), "/replacement/found.png");
  // The callback is asked just for the two missing files, in node order, and receives the path
  // already joined to the base folder and not the relative one from the text.
  EXPECT_EQ(asked, (std::vector<std::string>{dir_ + "/gone.png", "/elsewhere/kept.png"}));
}

TEST_F(SceneFileTest, MissingFileAndFailureSwitch) {
  ApiRootNodeGraph* root = NewRoot();
  EXPECT_FALSE(root->import((dir_ + "/none.vxs").c_str(), nullptr, nullptr));
  EXPECT_FALSE(testing::lastSceneError().empty());
  std::string path = Write("ok.vxs", "<vorluxScene format=\"1\"><node id=\"1\" type=\"17\"/></vorluxScene>");
  testing::failImport(true);
  EXPECT_FALSE(root->import(path.c_str(), nullptr, nullptr));
  // The file itself is fine, as the import after the switch shows, so the empty root comes from
  // the switch alone.
  EXPECT_EQ(root->ownedItemCount(), 0u);
  testing::failImport(false);
  EXPECT_TRUE(root->import(path.c_str(), nullptr, nullptr));
  EXPECT_EQ(root->ownedItemCount(), 1u);
}

TEST_F(SceneFileTest, PackageCarriesTheFilesItsSceneUses) {
  // The length has to be given because the data contains a zero byte, where a plain C string would
  // end: eight bytes of PNG signature and three more.
  std::string bytes("\x89PNG\r\n\x1a\n\0\1\2", 11);
  std::string texture = Write("w.png", bytes);
  ApiRootNodeGraph* original = NewRoot();
  ApiNode* mat = ApiNode::create(16, original, true);
  ApiNode* image = mat->createInternal(30, 34, true, true);
  image->set(34, texture.c_str(), false);
  image->set(124, false, true);
  ApiNode* missing = ApiNode::create(34, original, true);
  missing->set(34, "/nowhere/gone.png", true);
  // File-name attributes (single and array) are file paths too.
  std::string tile = Write("tile 1001.exr", "tile");
  ApiNode* tiles = ApiNode::create(41, original, true);
  ASSERT_TRUE(tiles->set(435, tile.c_str(), true));
  char const* tile_files[] = {tile.c_str(), "/nowhere/tile.exr"};
  ASSERT_TRUE(tiles->setArray(436, tile_files, 2, true));

  std::string package = dir_ + "/scene.vxpk";
  ASSERT_TRUE(original->exportToFile(package.c_str())) << testing::lastSceneError();
  std::remove(texture.c_str());  // the package must not need the original

  ApiRootNodeGraph* copy = NewRoot();
  ASSERT_TRUE(copy->import(package.c_str(), nullptr, nullptr)) << testing::lastSceneError();
  std::string unpacked = copy->findFirstNode(16)->connectedNode(30)->getString(34);
  EXPECT_NE(unpacked, texture);
  // The image now names an unpacked copy, which lies below the test's folder because SetUp pointed
  // TMPDIR there.
  EXPECT_EQ(unpacked.compare(0, dir_.size(), dir_), 0) << "extracted below TMPDIR: " << unpacked;
  EXPECT_EQ(Read(unpacked), bytes);
  // A file that cannot be packed does not fail the export; its path stays as it was.
  EXPECT_STREQ(copy->findFirstNode(34)->getString(34), "/nowhere/gone.png");
  ApiNode* tiles_back = copy->findFirstNode(41);
  std::string pattern = tiles_back->getString(435);
  // The single file name was packed and rewritten like the image path, and so was the first entry
  // of the array, while the missing second entry keeps its path.
  EXPECT_NE(pattern, tile);
  EXPECT_EQ(Read(pattern), "tile");
  ApiArray<std::string> files_back = tiles_back->getStringArray(436);
  ASSERT_EQ(files_back.size(), 2u);
  EXPECT_EQ(Read(files_back[0]), "tile");
  EXPECT_EQ(files_back[1], "/nowhere/tile.exr");
}

TEST_F(SceneFileTest, PackageEntriesNeverLeaveTheirFolder) {
  std::string scene =
      "<vorluxScene format=\"1\"><node id=\"1\" type=\"34\">"
      "<attr id=\"34\" type=\"11\">files/../../evil.png</attr></node></vorluxScene>";
  std::string error;
  std::string package = dir_ + "/hostile.vxpk";
  ASSERT_TRUE(
      Package::WriteZip(package, {{"scene.vxs", scene}, {"files/../../evil.png", "x"}, {"/abs.png", "x"}}, error))
      << error;
  ApiRootNodeGraph* root = NewRoot();
  ASSERT_TRUE(root->import(package.c_str(), nullptr, nullptr)) << testing::lastSceneError();
  // The entry was not unpacked, so the path counts as an ordinary relative one and is joined to
  // the package's folder, with its ".." parts left in the text.
  EXPECT_STREQ(root->findFirstNode(34)->getString(34), (dir_ + "/files/../../evil.png").c_str());
  struct stat st;
  // From the test's folder, files/../../evil.png leads to /tmp/evil.png: one ".." undoes files,
  // the other leaves the folder.
  EXPECT_NE(::stat("/tmp/evil.png", &st), 0);

  // A name must be relative, use forward slashes and have no part that is empty, "." or "..". "a/"
  // fails because it ends in an empty part.
  for (auto [name, safe] : std::vector<std::pair<char const*, bool>>{{"files/0/a.png", true},
                                                                     {"scene.vxs", true},
                                                                     {"", false},
                                                                     {"/a", false},
                                                                     {"a/../b", false},
                                                                     {"a//b", false},
                                                                     {"a\\b", false},
                                                                     {"./a", false},
                                                                     {"a/", false}}) {
    EXPECT_EQ(Package::IsSafeEntryName(name), safe) << name;
  }
}

TEST_F(SceneFileTest, PackageWithoutSceneOrNotAZipFails) {
  std::string error;
  std::string package = dir_ + "/empty.vxpk";
  // A proper archive, but without an entry called scene.vxs there is nothing to import.
  ASSERT_TRUE(Package::WriteZip(package, {{"other.txt", "x"}}, error));
  ApiRootNodeGraph* root = NewRoot();
  EXPECT_FALSE(root->import(package.c_str(), nullptr, nullptr));
  // The text starts with the signature of a ZIP entry, so recognising the first four bytes is not
  // enough; the archive has no directory to read.
  std::string fake = Write("fake.vxpk", "PK\x03\x04 not really a zip");
  EXPECT_FALSE(root->import(fake.c_str(), nullptr, nullptr));
  EXPECT_EQ(root->ownedItemCount(), 0u);
}

}  // namespace
}  // namespace Vorlux
