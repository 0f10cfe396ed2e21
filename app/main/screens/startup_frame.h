#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qv {

struct AppTheme;
struct TextStyle;
enum class ViewIcon;

// Makes `screen` the application frame of a start-up screen: the fixed
// backstage theme (never the user's, which is not loaded yet), English
// (United States) as its only locale, and a StartupCard whose column is
// returned. The window's title is set to "Quorvella" when the screen is
// placed in it (WindowScreens).
QVBoxLayout* startupFrame(QWidget* screen);

// The theme of the start-up frames.
const AppTheme& startupTheme();

// A label of `card` showing `text` as plain text in `style`, named `name`
// for tests.
QLabel* startupText(QWidget* card, const QString& text, const TextStyle& style, const QString& name);

// A heading row: `icon` at 20 in `iconColor`, a gap of 8 and `title` in the
// medium title style.
QHBoxLayout* startupHeading(QWidget* card, ViewIcon icon, const QColor& iconColor, const QString& title);

}  // namespace qv
