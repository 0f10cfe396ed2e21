#pragma once

// The icon convention: the size and colour icons take from where they sit.
// A button places an IconThemeScope with its foreground colour on itself, so
// the icons inside it take that colour; a view may place one with a size.
// Each field comes from the nearest scope that sets it, else from the
// theme's `looks.icon` (20, on-surface-variant); with no theme either it
// stays unset and the icon picks its own default.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"

#include <QColor>
#include <optional>

namespace qv {

struct IconTheme {
  std::optional<qreal> size;
  std::optional<QColor> color;

  bool operator==(const IconTheme&) const = default;
};

class IconThemeScope : public Scope {
  Q_OBJECT
 public:
  IconThemeScope(QWidget* host, IconTheme theme);

  const IconTheme& iconTheme() const { return theme_; }
  // Tells the dependent icons when `theme` differs from the held one.
  void setIconTheme(IconTheme theme);

 Q_SIGNALS:
  void changed();

 private:
  IconTheme theme_;
};

// The icon size and colour at `view`: per field the nearest scope's, else
// the theme's icon look, else unset. `view` depends on every scope it read
// (the theme's too) and is updated when one changes.
IconTheme iconThemeOf(QWidget* view);
// The same for a host of an IconThemeScope, past its own scope: what the
// icons would get without it (a button's colour when it is given none).
IconTheme iconThemeAbove(QWidget* host);

}  // namespace qv
