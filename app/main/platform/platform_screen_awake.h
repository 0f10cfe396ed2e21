#pragma once

#include "ui/foundation/screen_awake.h"

namespace qv {

// The process's screen-awake facility, made on first use; CMake picks the
// platform's source.
ScreenAwake& processScreenAwake();

}  // namespace qv
