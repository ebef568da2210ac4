// Reading a setter's document: the conversions jsoncpp makes, and a value it
// would throw on recorded as an error naming the member.
#include <gtest/gtest.h>

#include "utils/document_reader.h"

namespace {

using Vorlux::DocumentReader;

// Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failed
// parse the document is still returned and the test goes on.
Json::Value Parse(std::string const& text) {
  Json::Value document;
  EXPECT_TRUE(Vorlux::ParseSetterDocument(text, document)) << text;
  return document;
}

// Each document's member "v" is read as the kind named.
TEST(DocumentReaderTest, ConvertsLikeJsoncppAndNamesTheWrongMember) {
  // An empty error means the read is accepted. For "int", 3.9 passes but 1e10 and 4294967295 fail,
  // both being above the int maximum of 2147483647. A vector may lack members, yet one of the
  // wrong kind is named by its full path, as in "v.y".
  const struct {
    char const* kind;
    char const* document;
    char const* error;
  } cases[] = {
      {"int", R"({"v": 3})", ""},
      {"int", R"({"v": 3.9})", ""},
      {"int", R"({"v": true})", ""},
      {"int", R"({"v": null})", ""},
      {"int", R"({"v": "3"})", "\"v\" is not an integer"},
      {"int", R"({"v": 1e10})", "\"v\" is not an integer"},
      {"int", R"({"v": 4294967295})", "\"v\" is not an integer"},
      {"int", R"({"v": [1]})", "\"v\" is not an integer"},
      {"float", R"({"v": 2})", ""},
      {"float", R"({"v": false})", ""},
      {"float", R"({"v": "2"})", "\"v\" is not a number"},
      {"float", R"({"v": {}})", "\"v\" is not a number"},
      {"bool", R"({"v": 0})", ""},
      {"bool", R"({"v": "yes"})", "\"v\" is not a flag"},
      {"text", R"({"v": 5})", ""},
      {"text", R"({"v": ["a"]})", "\"v\" is not a text"},
      {"vector", R"({"v": {"x": 1}})", ""},
      {"vector", R"({"v": null})", ""},
      {"vector", R"({"v": 1})", "\"v\" is not an object with \"x\", \"y\" and \"z\""},
      {"vector", R"({"v": [1, 2, 3]})", "\"v\" is not an object with \"x\", \"y\" and \"z\""},
      {"vector", R"({"v": {"y": "a"}})", "\"v.y\" is not a number"},
      {"int", R"([1, 2])", "the document is not an object"},
      {"int", R"(5)", "the document is not an object"},
      {"int", R"(null)", ""},
  };
  for (auto const& c : cases) {
    Json::Value document = Parse(c.document);
    // Each case needs its own reader, since a reader keeps its first error and would carry it into
    // the next case.
    DocumentReader r(document);
    const std::string kind = c.kind;
    // The returned values are ignored here; only the recorded error matters in this test.
    if (kind == "int") r.Int("v", 0);
    if (kind == "float") r.Float("v", 0);
    if (kind == "bool") r.Bool("v", false);
    if (kind == "text") r.Text("v", "");
    if (kind == "vector") r.Vector("v", {0, 0, 0});
    EXPECT_EQ(r.error(), c.error) << c.kind << " " << c.document;
    EXPECT_EQ(r.ok(), std::string(c.error).empty()) << c.document;
  }
}

TEST(DocumentReaderTest, MissingMembersTakeTheFallbackAndTheFirstErrorIsKept) {
  Json::Value document = Parse(R"({"a": "x", "b": [], "n": 2.5, "f": true, "c": {"x": 0.5}})");
  DocumentReader r(document);
  EXPECT_EQ(r.Int("missing", 7), 7);
  // 2.5 is cut to 2; getting 7 would mean the fallback was used.
  EXPECT_EQ(r.Int("n", 7), 2);
  EXPECT_FLOAT_EQ(r.Float("n", 0), 2.5f);
  EXPECT_TRUE(r.Bool("f", false));
  EXPECT_EQ(r.Text("missing", "dflt"), "dflt");
  // The fallback works per component: x comes from the document as 0.5, while y and z keep 2 and
  // 3.
  Vorlux::Vec3<float> c = r.Vector("c", {1, 2, 3});
  EXPECT_EQ(c, (Vorlux::Vec3<float>{0.5f, 2, 3}));
  // Has to come before the wrong-kind reads below, because an error stays once recorded. Up to
  // here, missing members and converted numbers have left none.
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.Has("c"));
  EXPECT_FALSE(r.Has("missing"));

  EXPECT_EQ(r.Int("a", 9), 9);  // wrong kind: the fallback
  // "b" is an array, so this read fails too, but the error must still name "a", the first failure.
  r.Float("b", 0);
  EXPECT_EQ(r.error(), "\"a\" is not an integer");
}

TEST(DocumentReaderTest, ParseFailuresGiveNullWithoutThrowing) {
  // Starts as 5 so that isNull() below shows the failed parse cleared the old value.
  Json::Value document(5);
  EXPECT_FALSE(Vorlux::ParseSetterDocument("{", document));
  EXPECT_TRUE(document.isNull());
  // Deeper than the reader's nesting limit: jsoncpp throws there.
  std::string deep(5000, '[');
  EXPECT_FALSE(Vorlux::ParseSetterDocument(deep, document));
  // Comments are allowed.
  EXPECT_TRUE(Vorlux::ParseSetterDocument("// lens\n{\"type\": 0 /* thin */}", document));
  // The same document object is filled again after two failures, and both comment styles are
  // skipped.
  EXPECT_EQ(document["type"].asInt(), 0);
}

}  // namespace
