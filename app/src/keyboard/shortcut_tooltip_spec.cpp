/*
 * Keeps a widget's tooltip spec in an object attached to that widget. Setting overwrites the spec
 * of an existing attachment or creates one; reading returns a copy.
 */
#include "keyboard/shortcut_tooltip_spec.h"

#include "core/attached.h"

#include <QWidget>

namespace qv {

namespace {

class TooltipAttachment : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  TooltipAttachment(QWidget* host, ShortcutTooltipSpec spec)
      : QObject(host), AttachedMark(this), spec(std::move(spec)) {}
  ShortcutTooltipSpec spec;
};

}  // namespace

void setShortcutTooltip(QWidget* widget, ShortcutTooltipSpec spec) {
  if (auto* existing = attachedTo<TooltipAttachment>(widget)) {
    existing->spec = std::move(spec);
  } else {
    // The widget is the QObject parent, so it deletes the attachment when it is destroyed.
    new TooltipAttachment(widget, std::move(spec));
  }
}

std::optional<ShortcutTooltipSpec> shortcutTooltipOf(const QWidget* widget) {
  if (const auto* attachment = attachedTo<TooltipAttachment>(widget)) return attachment->spec;
  return std::nullopt;
}

}  // namespace qv

#include "shortcut_tooltip_spec.moc"
