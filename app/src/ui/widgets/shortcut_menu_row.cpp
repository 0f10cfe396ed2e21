/*
 * Lays out a menu row from two labels, one for the command and one for its keys.
 */
#include "ui/widgets/shortcut_menu_row.h"

#include "ui/foundation/plain_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/widgets/text_look.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qv {

ShortcutMenuRow::ShortcutMenuRow(const QString& label, const QString& shortcut, const TextStyle& labelStyle,
                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* text = plainLabel(label, this);
  text->setWordWrap(false);
  applyTextStyle(text, labelStyle);
  // Stretch 1 against 0 for the key caps hands the label all spare width.
  row->addWidget(text, 1);
  row->addWidget(new KeyCapsLabel(shortcut, false, this), 0, Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace qv
