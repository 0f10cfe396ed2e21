#pragma once

class QWidget;

namespace qv {

struct TextStyle;

// Gives a stock text widget (a label, a button) the font and colour of
// `style`.
void applyTextStyle(QWidget* widget, const TextStyle& style);

}  // namespace qv
