/*
 * Supplies the shared frame, theme, text labels and heading row of the start-up screens. A screen
 * first passes itself to startupFrame(), then fills the returned column with what startupHeading()
 * and startupText() make, taking its styles from startupTheme().
 */
#include "main/screens/startup_frame.h"

#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/startup_card.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/view_assets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kHeadingIconSize = 20;

}  // namespace

const AppTheme& startupTheme() {
  // Built on the first call and kept until the process ends, so callers may hold the reference.
  static const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  return theme;
}

QVBoxLayout* startupFrame(QWidget* screen) {
  new ThemeScope(screen, startupTheme());
  // A child widget paints no background of its own by default, so what lies behind would show
  // through.
  screen->setAutoFillBackground(true);
  screen->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* page = new QVBoxLayout(screen);
  page->setContentsMargins(0, 0, 0, 0);
  auto* card = new StartupCard(screen);
  page->addWidget(card);
  return card->column();
}

QLabel* startupText(QWidget* card, const QString& text, const TextStyle& style, const QString& name) {
  QLabel* label = plainLabel(text, card);
  label->setObjectName(name);
  applyTextStyle(label, style);
  return label;
}

QHBoxLayout* startupHeading(QWidget* card, ViewIcon icon, const QColor& iconColor, const QString& title) {
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  auto* glyph = new QLabel(card);
  glyph->setObjectName(QStringLiteral("headingIcon"));
  glyph->setFixedSize(kHeadingIconSize, kHeadingIconSize);
  glyph->setPixmap(viewIconPixmap(icon, kHeadingIconSize, iconColor, card->devicePixelRatioF()));
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  // Stretch 1 gives the title all the width left beside the fixed-size icon.
  row->addWidget(startupText(card, title, startupTheme().text.titleMedium, QStringLiteral("heading")), 1,
                 Qt::AlignVCenter);
  return row;
}

}  // namespace qv
