#pragma once

// The timers moved down to core, where every layer reaches them.
#include "core/one_shot_timers.h"
