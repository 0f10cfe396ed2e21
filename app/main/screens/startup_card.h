#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace qv {

// The column of a start-up screen: its children top to bottom, of natural
// height, in a card at most 560 wide, centred in `screen`. The look comes
// with the theme.
QVBoxLayout* startupCard(QWidget* screen);

// A label that shows `text` as plain text, wrapped, named `name` for tests.
QLabel* plainLabel(const QString& text, const QString& name);

}  // namespace qv
