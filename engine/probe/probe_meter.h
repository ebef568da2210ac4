#pragma once
// The array write meter methods of VorluxProbe (probe_meter.cpp).
#include <ruby.h>

#pragma GCC visibility push(hidden)

namespace VorluxProbe {

void InitMeter(VALUE klass);

}  // namespace VorluxProbe

#pragma GCC visibility pop
