// The array write meter, for benchmarks that compare a caller's writes with
// the least they could be:
//   VorluxProbe.meter_array_writes(on)  -> nil; on or off, log emptied
//   VorluxProbe.array_writes            -> {"calls", "bytes", "ns"} since
//                                          the last take; its writes are kept
//   VorluxProbe.replay_array_writes     -> ns: the kept writes made again,
//                                          each item's current array written
//                                          back through the same typed setter
//                                          with the same evaluate flag, in
//                                          the same order (copies taken first,
//                                          untimed); writes of items gone
//                                          since are skipped
#include <chrono>
#include <vector>

#include <vorlux/item.h>
#include <vorlux/testing.h>
#include "probe_guard.h"
#include "probe_meter.h"
#include "probe_values.h"

#pragma GCC visibility push(hidden)

namespace VorluxProbe {
namespace {

using namespace Vorlux;

std::vector<testing::ArrayWrite>& Kept() {
  static std::vector<testing::ArrayWrite> writes;
  return writes;
}

VALUE MeterArrayWrites(VALUE, VALUE on) {
  testing::meterArrayWrites(RTEST(on));
  Kept().clear();
  return Qnil;
}

VALUE ArrayWrites(VALUE) {
  testing::ArrayWriteLog log = testing::takeArrayWriteLog();
  Kept() = std::move(log.writes);
  VALUE out = Qnil;
  uint64_t const calls = log.calls, bytes = log.bytes, ns = log.nanoseconds;
  Protect([&] {
    out = rb_hash_new();
    rb_hash_aset(out, Key("calls"), ULL2NUM(calls));
    rb_hash_aset(out, Key("bytes"), ULL2NUM(bytes));
    rb_hash_aset(out, Key("ns"), ULL2NUM(ns));
  });
  return out;
}

// One kept write with its values, ready to be made again.
struct Replay {
  ApiItem* item;
  AttributeId attribute;
  bool evaluate;
  ApiArray<Matrix<float>> matrices;
  ApiArray<int32_t> ints;
  bool is_matrix;
};

VALUE ReplayArrayWrites(VALUE) {
  std::vector<Replay> replays;
  for (testing::ArrayWrite const& w : Kept()) {
    ApiItem* item = testing::itemById(w.item);
    if (!item || testing::isDestroyed(item)) continue;
    Replay r{item, w.attribute, w.evaluate, {}, {}, false};
    AttributeType const type = item->attrType(w.attribute);
    if (type == AT_MATRIX) {
      r.matrices = item->getMatrixArray(w.attribute);
      r.is_matrix = true;
    } else if (type == AT_INT) {
      r.ints = item->getIntArray(w.attribute);
    } else {
      throw BadArgument("a kept write is of an array type the replay does not know");
    }
    replays.push_back(std::move(r));
  }
  auto const start = std::chrono::steady_clock::now();
  for (Replay const& r : replays) {
    if (r.is_matrix)
      r.item->setArray(r.attribute, r.matrices.data(), r.matrices.size(), r.evaluate);
    else
      r.item->setArray(r.attribute, r.ints.data(), r.ints.size(), r.evaluate);
  }
  auto const ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  testing::takeArrayWriteLog();  // the replay's own writes are not the caller's
  return ULL2NUM(static_cast<unsigned long long>(ns.count()));
}

}  // namespace

void InitMeter(VALUE klass) {
  Define<&MeterArrayWrites>(klass, "meter_array_writes");
  Define<&ArrayWrites>(klass, "array_writes");
  Define<&ReplayArrayWrites>(klass, "replay_array_writes");
}

}  // namespace VorluxProbe

#pragma GCC visibility pop
