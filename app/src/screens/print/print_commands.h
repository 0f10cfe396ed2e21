#pragma once

// The print preview's choice lists (paper, margins, columns, line spacing),
// shared by its bar buttons and its menu rows.
//
// Thread: the UI thread.

#include "ui/persistent_choice_list.h"

namespace qv {

class PrintPreviewScreen;

// Each list follows the screen's current value and runs its setter; once
// the screen is gone a choice does nothing.
ChoiceListConfig printPaperChoices(PrintPreviewScreen& screen);
ChoiceListConfig printMarginChoices(PrintPreviewScreen& screen);
ChoiceListConfig printColumnChoices(PrintPreviewScreen& screen);
ChoiceListConfig printLineSpacingChoices(PrintPreviewScreen& screen);

}  // namespace qv
