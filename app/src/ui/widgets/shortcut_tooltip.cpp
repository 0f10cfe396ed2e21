/*
 * Gives widgets that carry a shortcut spec their tooltip on demand. A filter on the application
 * sees the pointer enter a widget, turns the spec into data and creates or updates that widget's
 * ShortcutTooltip. This one drives a HoverTooltip, which does the waiting and showing, and
 * rebuilds its lines whenever the data or the shared hints switch changes.
 */
#include "ui/widgets/shortcut_tooltip.h"

#include "core/attached.h"
#include "keyboard/keyboard_hints.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace qv {
namespace {

bool isPlain(const ShortcutTooltipData& data) { return data.shortcut.isEmpty() && !data.secondMessage; }

// Attaches tooltips to the widgets that carry a spec, as the pointer reaches
// them.
class ShortcutTooltipInstaller : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit ShortcutTooltipInstaller(QObject* app) : QObject(app), AttachedMark(this) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees the events of the whole application, so the cheap type test stands before
    // the spec lookup.
    if (event->type() != QEvent::Enter || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const std::optional<ShortcutTooltipSpec> spec = shortcutTooltipOf(widget);
    if (!spec) return false;
    ShortcutTooltipData data = ShortcutTooltipData::fromSpec(*spec);
    if (ShortcutTooltip* existing = ShortcutTooltip::of(widget)) {
      existing->setData(std::move(data));
    } else {
      // Created after this Enter reached the widget's filters: start the wait here.
      (new ShortcutTooltip(widget, std::move(data)))->hover().startWait();
    }
    return false;
  }
};

}  // namespace

ShortcutTooltipData ShortcutTooltipData::fromSpec(const ShortcutTooltipSpec& spec) {
  ShortcutTooltipData data;
  data.message = spec.message;
  data.shortcut = spec.shortcut;
  data.placedBelow = spec.preferBelow;
  return data;
}

std::vector<TooltipLine> shortcutTooltipLines(const ShortcutTooltipData& data, bool hintsOff) {
  std::vector<TooltipLine> lines{{data.message, hintsOff ? QString() : data.shortcut}};
  if (data.secondMessage) lines.push_back({*data.secondMessage, hintsOff ? QString() : data.secondShortcut});
  return lines;
}

// data_ is declared before hover_, so it is already filled when hover_ reads the wait and side
// from it; the parameter has been moved from by then.
ShortcutTooltip::ShortcutTooltip(QWidget* child, ShortcutTooltipData data)
    : QObject(child),
      AttachedMark(this),
      data_(std::move(data)),
      hover_(new HoverTooltip(child, {}, data_.wait.value_or(kTooltipWait), data_.placedBelow)) {
  connect(&shortcutHintsOff(), &ShortcutHintsSwitch::changed, this, [this] { rebuild(); });
  rebuild();
}

ShortcutTooltip* ShortcutTooltip::of(const QWidget* child) { return attachedTo<ShortcutTooltip>(child); }

void ShortcutTooltip::setData(ShortcutTooltipData data) {
  data_ = std::move(data);
  hover_->setPlacement(data_.wait.value_or(kTooltipWait), data_.placedBelow);
  rebuild();
}

void ShortcutTooltip::rebuild() {
  // A plain tooltip has no keys to hide, so the switch is not asked for it.
  hover_->setLines(shortcutTooltipLines(data_, !isPlain(data_) && shortcutHintsOff().value()));
}

void installShortcutTooltips() {
  if (attachedTo<ShortcutTooltipInstaller>(qApp)) return;
  qApp->installEventFilter(new ShortcutTooltipInstaller(qApp));
}

}  // namespace qv

#include "shortcut_tooltip.moc"
