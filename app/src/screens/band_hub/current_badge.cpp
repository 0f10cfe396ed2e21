/*
 * Builds a plain-text label, applies the small semi-bold text style, then adds the rounded fill
 * and padding through a style sheet coloured from the theme passed in.
 */
#include "screens/band_hub/current_badge.h"

#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"

#include <QLabel>

namespace qv {

QLabel* currentBadge(const QString& text, const AppTheme& theme) {
  QLabel* badge = plainLabel(text);
  applyTextStyle(badge, TextStyle{.size = 10, .weight = 600, .color = theme.scheme.onPrimary});
  badge->setStyleSheet(
      QStringLiteral("background:%1; border-radius:6px; padding:1px 6px;").arg(theme.scheme.primary.name()));
  return badge;
}

}  // namespace qv
