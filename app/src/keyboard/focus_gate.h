#pragma once

class QWidget;

namespace qv {

// Moves the keyboard focus to `widget`, as every view that moves the focus
// does. Views never call setFocus themselves, so one place can decline a move
// into a covered screen. Null does nothing. UI thread only.
void requestFocus(QWidget* widget);

}  // namespace qv
