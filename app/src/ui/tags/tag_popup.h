#pragma once

// The pop-up frame of the tag menu and the colour palette: a transparent
// barrier over the owner's window in its overlay layer (pop-up level, above
// an open dialog) holding one surface at a rectangle of the window. A press
// on the barrier closes it, and so do its close function and the owner's
// going away. Scope lookups inside continue at the owner (its theme).
//
// Thread: the UI thread.

#include <functional>

class QWidget;

namespace qv {

// Closes the pop-up; later calls do nothing.
using CloseTagPopup = std::function<void()>;

struct TagPopup {
  // The barrier, shown: the caller makes the surface its child (so that it
  // finds the owner's scopes from the start) and places it.
  QWidget* barrier = nullptr;
  CloseTagPopup close;
};

// Opens a barrier over `owner`'s window. `onClosed` runs once when it
// closes, unless the close comes from the owner's destruction, with the
// surface already hidden.
TagPopup openTagPopup(QWidget* owner, std::function<void()> onClosed);

}  // namespace qv
