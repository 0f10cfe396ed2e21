#pragma once

// The time limit moved down to core, where every layer reaches it.
#include "core/time_limit.h"
