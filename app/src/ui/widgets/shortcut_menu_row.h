#pragma once

#include <QWidget>

namespace qv {

struct TextStyle;

// A menu row: the label taking the remaining width, in the given style, and
// the shortcut at the right as small key caps.
class ShortcutMenuRow : public QWidget {
  Q_OBJECT
 public:
  ShortcutMenuRow(const QString& label, const QString& shortcut, const TextStyle& labelStyle,
                  QWidget* parent = nullptr);
};

}  // namespace qv
