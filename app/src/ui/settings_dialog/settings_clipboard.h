#pragma once

// Where the settings dialog puts the support line of the build: the
// system clipboard by default. Tests put a recording or failing writer in
// place and restore the default with resetSettingsClipboardWriter.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

namespace qv {

// Puts the text on the clipboard; completes once it is there, fails when
// it could not be written.
using SettingsClipboardWriter = std::function<QCoro::Task<>(QString)>;

SettingsClipboardWriter& settingsClipboardWriter();
void resetSettingsClipboardWriter();

}  // namespace qv
