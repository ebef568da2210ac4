#pragma once
// The array write meter behind testing::meterArrayWrites: while it is on,
// each array setter call is timed and logged, so that a benchmark can tell
// a caller's own time from the engine's and replay exactly its writes.
#include <chrono>

#include <vorlux/testing.h>

namespace Vorlux {
namespace detail {

bool ArrayWriteMeterOn();
void NoteArrayWrite(ApiItem const* item, AttributeId id, size_t count, size_t bytes, bool evaluate,
                    uint64_t nanoseconds);

// Times one array setter call while the meter is on; costs one flag test
// while it is off.
class MeteredArrayWrite {
 public:
  MeteredArrayWrite(ApiItem const* item, AttributeId id, size_t count, size_t element_bytes, bool evaluate)
      : on_(ArrayWriteMeterOn()),
        item_(item),
        id_(id),
        count_(count),
        bytes_(count * element_bytes),
        evaluate_(evaluate) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  ~MeteredArrayWrite() {
    if (!on_) return;
    auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    NoteArrayWrite(item_, id_, count_, bytes_, evaluate_, static_cast<uint64_t>(ns.count()));
  }
  MeteredArrayWrite(MeteredArrayWrite const&) = delete;
  MeteredArrayWrite& operator=(MeteredArrayWrite const&) = delete;

 private:
  bool on_;
  ApiItem const* item_;
  AttributeId id_;
  size_t count_, bytes_;
  bool evaluate_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace detail
}  // namespace Vorlux
