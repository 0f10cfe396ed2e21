#pragma once

// The chord help dialog of a grid row: a "Chord help" dialog holding the
// chord help panel as a bottom strip for one chord, on guitar, piano and
// 4-string bass. It starts at guitar; a pick redraws the content, and the
// choice lives only while the dialog is open.
//
// Thread: the UI thread.

#include "chordpro/chord.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv {

// Opens the dialog over the navigator of `context` and ends when it is
// closed (Close, Enter or Esc). Throws StateError where no navigator
// stands; nothing of the dialog is left behind then.
QCoro::Task<> showGridChordHelp(QWidget* context, Chord chord);

}  // namespace qv
