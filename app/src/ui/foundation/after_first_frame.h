#pragma once

#include <functional>

class QWidget;

namespace qv {

// Runs `fn` on the event-loop turn after `widget` was next shown and
// painted (its first frame when it was not shown yet); never once `widget`
// is gone. UI thread only.
void afterFirstFrame(QWidget* widget, std::function<void()> fn);

}  // namespace qv
