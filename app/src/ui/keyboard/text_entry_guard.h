#pragma once

#include "keyboard/shortcut_map.h"

#include <QWidget>

namespace qv {

// Wraps a text field so that typing slash, the question mark and (unless
// `allowBackquote`) the backquote never fires the app shortcuts above it
// (focus search, help, the menu): the field keeps those characters, and a
// field that does not take them (read-only) does not pass them on either.
// With `allowBackquote`, the backquote is taken before the field sees it and
// goes to the layers above, so it still opens the menu from the field.
// UI thread only; owns `child`.
class TextEntryShortcutGuard : public QWidget {
  Q_OBJECT
 public:
  explicit TextEntryShortcutGuard(QWidget* child, bool allowBackquote = false, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* widget);

  bool allowBackquote_;
  ShortcutMap guarded_;
};

}  // namespace qv
