#pragma once

#include <QString>
#include <chrono>

namespace qv {

// Whole minutes and seconds, "3:07", "75:00"; negative reads as zero.
QString formatDuration(std::chrono::microseconds duration);

}  // namespace qv
