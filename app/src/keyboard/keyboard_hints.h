#pragma once

#include "core/attached.h"

#include <QObject>
#include <functional>

class QWidget;

namespace qv {

// The process-wide switch that hides every key cap and key hint; the
// shortcuts themselves keep working. False when the process starts.
// UI thread only.
class ShortcutHintsSwitch : public QObject {
  Q_OBJECT
 public:
  bool value() const { return value_; }
  // Sets the flag; emits changed() only when it differs.
  void setValue(bool hintsOff);
  // Back to false (tests), notifying like setValue.
  void resetForTesting() { setValue(false); }

 signals:
  void changed(bool hintsOff);

 private:
  bool value_ = false;
};

// The one switch of the process, created on first use.
ShortcutHintsSwitch& shortcutHintsOff();

// The negation of shortcutHintsOff().
bool showKeyboardHints();

// Publishes the hints switch to the widgets below `host` (the application
// root places one above everything). Owned by `host`.
class KeyboardHintsScope : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit KeyboardHintsScope(QWidget* host);
  ShortcutHintsSwitch& notifier() const { return shortcutHintsOff(); }

  // The switch of the nearest scope above `context`, or the process-wide
  // switch when there is none (it is the same object either way).
  static ShortcutHintsSwitch& of(const QWidget* context);
};

// Builds part of a view from the hints switch: calls `build` with the flag
// once now and once after every change, for as long as `host` lives. Key
// caps, tooltips with keys and confirm buttons go through it. Owned by `host`.
class KeyboardHintsBuilder : public QObject {
  Q_OBJECT
 public:
  KeyboardHintsBuilder(QWidget* host, std::function<void(bool hintsOff)> build);

 private:
  std::function<void(bool)> build_;
};

}  // namespace qv
