#pragma once

#include <chrono>

namespace qv {

// How long a caller waits for the engine to open a document, and for one
// page's text. The engine itself never times out: the caller awaits the
// job's future for at most this long and then abandons it.
inline constexpr std::chrono::milliseconds kPdfOpenLimit{20'000};
inline constexpr std::chrono::milliseconds kPdfPageTextLimit{20'000};

// The longest side, in pixels, of an image the engine renders. A page of an
// extreme shape (3 by 14,400 points is a valid page) rendered 900 pixels
// wide would otherwise ask for gigabytes.
inline constexpr int kPdfMaxRenderSide = 16'384;

}  // namespace qv
