#pragma once
// Files that block or never end, for tests that a reader treats them like a
// missing file: a named pipe (an ordinary open waits for a writer for ever)
// and a link to /dev/zero (a read never reaches the end).
//
// While the object lives, a watchdog thread waits a generous while and then
// opens the pipe for writing, which releases a reader stuck in open or read
// on it: a faulty reader makes its test fail (released() is true) instead
// of hanging the suite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class BlockingFiles {
 public:
  // Makes `folder`/pipe`ext` and `folder`/zero`ext`.
  BlockingFiles(std::string const& folder, std::string const& ext)
      : pipe_(folder + "/pipe" + ext), zero_(folder + "/zero" + ext) {
    ::mkfifo(pipe_.c_str(), 0600);
    ::symlink("/dev/zero", zero_.c_str());
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
      // Time is up: a reader that never came back is waiting on the pipe.
      int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        released_ = true;
        ::close(fd);
      }
    });
  }
  ~BlockingFiles() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watchdog_.join();
    std::remove(pipe_.c_str());
    std::remove(zero_.c_str());
  }
  BlockingFiles(BlockingFiles const&) = delete;
  BlockingFiles& operator=(BlockingFiles const&) = delete;

  std::string const& pipe() const { return pipe_; }
  std::string const& zero() const { return zero_; }
  // True when the watchdog had to release a reader stuck on the pipe.
  bool released() const { return released_; }

 private:
  std::string pipe_, zero_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::atomic<bool> released_{false};
  std::thread watchdog_;
};
