#pragma once

// The tooltip of a command with keys: the message and, while key hints are
// on, the shortcut as large key caps; optionally a second line with its own
// message and keys. Without a shortcut and a second message it is a plain
// tooltip. It waits the theme's 500 ms unless told otherwise and shows below
// its widget at nearly every use.
//
// Thread: the UI thread.

#include "core/attached.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/widgets/tooltip.h"

#include <QObject>
#include <chrono>
#include <optional>

class QWidget;

namespace qv {

struct ShortcutTooltipData {
  QString message;
  QString shortcut;
  std::optional<QString> secondMessage;
  QString secondShortcut;  // needed with a second message
  std::optional<std::chrono::milliseconds> wait;
  bool placedBelow = true;

  static ShortcutTooltipData fromSpec(const ShortcutTooltipSpec& spec);
};

// The lines a tooltip of `data` shows while the hints are off or on.
std::vector<TooltipLine> shortcutTooltipLines(const ShortcutTooltipData& data, bool hintsOff);

// The tooltip of `child`, attached to it.
class ShortcutTooltip : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  ShortcutTooltip(QWidget* child, ShortcutTooltipData data);

  // The tooltip attached to `child`, or null.
  static ShortcutTooltip* of(const QWidget* child);

  void setData(ShortcutTooltipData data);
  const ShortcutTooltipData& data() const { return data_; }
  HoverTooltip& hover() const { return *hover_; }

 private:
  void rebuild();

  ShortcutTooltipData data_;
  HoverTooltip* hover_;
};

// Gives every widget carrying a ShortcutTooltipSpec (setShortcutTooltip) its
// ShortcutTooltip when the pointer first enters it, and keeps it up to date
// with the attached spec. Installed once on the application.
void installShortcutTooltips();

}  // namespace qv
