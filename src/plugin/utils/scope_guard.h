#pragma once
// Work that must happen when a scope ends, however it ends: a stored
// function run by the destructor, and a variable set for a scope and put
// back afterwards.
#include <functional>
#include <utility>

namespace Vorlux {

// Runs the stored function when destroyed. Whatever the function throws is
// dropped: a destructor that throws during unwinding ends the process.
class ScopeGuard {
 public:
  explicit ScopeGuard(std::function<void()> on_exit) : on_exit_(std::move(on_exit)) {}
  ~ScopeGuard() {
    if (!on_exit_) return;
    try {
      on_exit_();
    } catch (...) {
    }
  }
  ScopeGuard(ScopeGuard const&) = delete;
  ScopeGuard& operator=(ScopeGuard const&) = delete;

 private:
  std::function<void()> on_exit_;
};

// Stores `value` in `target` now and the old value again at the end of the
// scope.
class ScopedValue : public ScopeGuard {
 public:
  template <typename T, typename U>
  ScopedValue(T& target, U&& value) : ScopeGuard(Restorer(target, std::forward<U>(value))) {}

 private:
  template <typename T, typename U>
  static std::function<void()> Restorer(T& target, U&& value) {
    T old = std::move(target);
    target = std::forward<U>(value);
    return [&target, old]() mutable { target = std::move(old); };
  }
};

}  // namespace Vorlux
