#pragma once
// Collects the ERROR lines the logging library receives while it is alive,
// so tests can check that bad input is reported.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

class ErrorLogCapture : public google::LogSink {
 public:
  ErrorLogCapture() { google::AddLogSink(this); }
  ~ErrorLogCapture() override { google::RemoveLogSink(this); }

  void send(google::LogSeverity severity, char const*, char const*, int, const struct ::tm*, char const* message,
            size_t length) override {
    if (severity != google::GLOG_ERROR) return;
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(message, length);
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};
