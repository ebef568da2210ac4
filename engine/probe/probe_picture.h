#pragma once
// The picture methods of VorluxProbe (probe_picture.cpp).
#include <ruby.h>

#pragma GCC visibility push(hidden)

namespace VorluxProbe {

void InitPicture(VALUE klass);

}  // namespace VorluxProbe

#pragma GCC visibility pop
