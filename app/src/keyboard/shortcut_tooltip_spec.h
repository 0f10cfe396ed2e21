#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace qv {

// What a shortcut tooltip shows for a widget: the message and, while key
// hints are on, the shortcut label as key caps. An empty shortcut makes a
// plain tooltip.
struct ShortcutTooltipSpec {
  QString message{};
  QString shortcut{};
  bool preferBelow = false;

  friend bool operator==(const ShortcutTooltipSpec&, const ShortcutTooltipSpec&) = default;
};

// Attaches `spec` to `widget`, replacing an earlier one; the view that shows
// shortcut tooltips reads it back. UI thread only.
void setShortcutTooltip(QWidget* widget, ShortcutTooltipSpec spec);

// The spec attached to `widget`, or none.
std::optional<ShortcutTooltipSpec> shortcutTooltipOf(const QWidget* widget);

}  // namespace qv
