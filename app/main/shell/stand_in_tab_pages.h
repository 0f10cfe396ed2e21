#pragma once

// The Songs and Setlists pages the tab shell shows until the library's own
// screens are handed to it: the top bar ("Songs" or "Setlists", the update
// indicator, the global menu button, the window controls), the two tab
// switcher segments in a 44-pixel strip, and a shortcut scope under the
// page's name offering the settings (F9). The Songs page lists the band's
// song titles, or the welcome card while the band has none, and reports each
// count it loads to the first-run reveal gate.
//
// Thread: the UI thread.

#include "ui/library_screens.h"

#include <QString>

class QWidget;

namespace qv {

// The stand-in of tab 0 (Songs) or tab 1 (Setlists) over `inputs`, built
// as a child of `parent`, which should stand under the theme: the page
// measures with the theme in force. `downloadPage` is where the update
// indicator leads.
QWidget* buildStandInTabPage(int tab, TabScreenInputs inputs, QString downloadPage, QWidget* parent);

// The page's name and title: "Songs" for tab 0, "Setlists" for tab 1.
QString standInTabName(int tab);

}  // namespace qv
