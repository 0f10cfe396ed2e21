/*
 * Hands a text style to stock widgets through their font and palette.
 */
#include "ui/widgets/text_look.h"

#include "ui/theme/text_styles.h"

#include <QWidget>

namespace qv {

void applyTextStyle(QWidget* widget, const TextStyle& style) {
  widget->setFont(style.font(widget->font()));
  QPalette palette = widget->palette();
  // Labels, buttons and text fields read different roles, so all three are set.
  palette.setColor(QPalette::WindowText, style.color);
  palette.setColor(QPalette::ButtonText, style.color);
  palette.setColor(QPalette::Text, style.color);
  widget->setPalette(palette);
}

}  // namespace qv
