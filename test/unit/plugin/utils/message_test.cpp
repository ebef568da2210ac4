// JSON text in and out: parse failures, the reader's depth limit, comments
// and the styled layout.
#include "utils/message.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the ERROR lines the logging library receives.
class ErrorSink : public google::LogSink {
 public:
  ErrorSink() { google::AddLogSink(this); }
  ~ErrorSink() override { google::RemoveLogSink(this); }
  void send(google::LogSeverity severity, char const*, char const*, int, const struct ::tm*, char const* message,
            size_t length) override {
    if (severity == google::GLOG_ERROR) lines.emplace_back(message, length);
  }
  std::vector<std::string> lines;
};

TEST(MessageTest, UnparsableTextLogsItAndGivesNull) {
  struct Case {
    std::string text;
  } cases[] = {{"{"}, {"not json"}, {"{\"a\": }"}, {std::string(100000, '[')}, {std::string(5000, '{') + "\"a\":1"}};
  for (auto const& c : cases) {
    ErrorSink sink;
    Json::Value value = Vorlux::Message::StringToJson(c.text);
    EXPECT_TRUE(value.isNull()) << c.text.substr(0, 20);
    ASSERT_EQ(sink.lines.size(), 1u) << c.text.substr(0, 20);
    // The logging library cuts very long lines; the text starts the same.
    std::string expected = "Failed to parse string: " + c.text;
    EXPECT_EQ(sink.lines[0].substr(0, 1000), expected.substr(0, 1000));
  }
}

TEST(MessageTest, ParsesDocumentsWithComments) {
  ErrorSink sink;
  Json::Value value = Vorlux::Message::StringToJson("// settings\n{ \"a\": 1, /* inline */ \"b\": [true] }");
  EXPECT_EQ(value["a"].asInt(), 1);
  EXPECT_TRUE(value["b"][0].asBool());
  EXPECT_TRUE(sink.lines.empty());
}

TEST(MessageTest, StyledWriterLayoutRoundTrips) {
  Json::Value value;
  value["name"] = "Default View";
  value["size"] = 0.5;
  std::string text = Vorlux::Message::JsonToString(value);
  EXPECT_EQ(text, "{\n   \"name\" : \"Default View\",\n   \"size\" : 0.5\n}\n");
  EXPECT_EQ(Vorlux::Message::StringToJson(text), value);
  EXPECT_EQ(Vorlux::Message::JsonToString(Json::Value()), "null\n");
}

}  // namespace
