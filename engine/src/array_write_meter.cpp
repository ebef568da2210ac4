#include "array_write_meter.h"

namespace Vorlux {
namespace {

bool meter_on = false;
testing::ArrayWriteLog meter_log;

}  // namespace

namespace detail {

bool ArrayWriteMeterOn() { return meter_on; }

void NoteArrayWrite(ApiItem const* item, AttributeId id, size_t count, size_t bytes, bool evaluate,
                    uint64_t nanoseconds) {
  ++meter_log.calls;
  meter_log.bytes += bytes;
  meter_log.nanoseconds += nanoseconds;
  meter_log.writes.push_back({testing::itemId(item), id, count, evaluate});
}

}  // namespace detail

namespace testing {

void meterArrayWrites(bool on) {
  meter_on = on;
  meter_log = ArrayWriteLog();
}

ArrayWriteLog takeArrayWriteLog() {
  ArrayWriteLog out = std::move(meter_log);
  meter_log = ArrayWriteLog();
  return out;
}

}  // namespace testing
}  // namespace Vorlux
