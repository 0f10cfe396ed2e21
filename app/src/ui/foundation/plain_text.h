#pragma once

// Text from the user, the library, a peer or an error is shown as plain
// text: labels through plainLabel, painted text through drawText, tooltips
// through TooltipBubble. Qt's automatic format would render such text as
// markup, which can load images from file paths.

#include <QString>

class QLabel;
class QWidget;

namespace qv {

// A wrapping label showing `text` as plain text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

}  // namespace qv
