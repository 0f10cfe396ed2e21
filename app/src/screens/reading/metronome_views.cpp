// The metronome's button views: the toggle and the settings button.

#include "core/background_task.h"
#include "screens/reading/metronome_host.h"
#include "screens/reading/metronome_overlay.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/metronome_mark.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace qv {
namespace {

// The toggle: a metronome mark, filled while running (or always), in the
// colour of its state.
class MetronomeToggleButton final : public QAbstractButton {
 public:
  // The host is held weakly, because the button can outlive it; clicks and refreshes then do
  // nothing. The closing refresh gives the button its first state, since stateChanged reports only
  // later changes.
  MetronomeToggleButton(MetronomeHost& host, MetronomeToggleOptions options, QWidget* parent)
      : QAbstractButton(parent), host_(&host), options_(options) {
    setObjectName(QStringLiteral("metronomeToggle"));
    setFixedSize(options_.style.size, options_.style.size);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Metronome"));
    mark_ = new MetronomeMark(false, options_.style.iconSize, std::nullopt, this);
    // Centres the mark. A 40 button with a 20 mark leaves 10 on each side; an odd difference is
    // cut down, so 33 with 20 starts at 6.
    const int inset = (options_.style.size - options_.style.iconSize) / 2;
    mark_->move(inset, inset);
    // Made empty, but before the refresh below, which finds it through ShortcutTooltip::of and
    // fills in the message.
    new ShortcutTooltip(this, {});
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (host_) host_->toggleMetronome();
    });
    connect(&host, &MetronomeHost::stateChanged, this, [this] { refresh(); });
    refresh();
  }

 protected:
  // Only the hover and press layer is drawn here; the mark is a child widget and paints itself
  // over it. A disabled button shows no layer.
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() || !isEnabled()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor layer = themeForPainting(this).scheme.onSurface;
    layer.setAlphaF(isDown() ? 0.12F : 0.08F);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, layer);
  }

 private:
  // Reads everything from the host anew, so a caller need not know what changed.
  void refresh() {
    if (!host_) return;
    const bool hasTempo = host_->metronomeTempo().has_value();
    const bool running = host_->metronomeRunning();
    setEnabled(hasTempo);
    mark_->setOn(running || options_.alwaysFilled);
    // A missing tempo wins over running, so the disabled colour shows even if the host still
    // reports a run. The fill above does not look at the tempo.
    const std::optional<QColor> color = !hasTempo ? options_.disabledColor
                                        : running ? options_.activeColor
                                                  : options_.idleColor;
    mark_->setColor(color);
    ShortcutTooltipData tooltip;
    tooltip.message = running ? QStringLiteral("Stop metronome") : QStringLiteral("Start metronome");
    tooltip.shortcut = QStringLiteral("M");
    tooltip.placedBelow = true;
    if (ShortcutTooltip* shown = ShortcutTooltip::of(this)) shown->setData(tooltip);
  }

  QPointer<MetronomeHost> host_;
  MetronomeToggleOptions options_;
  MetronomeMark* mark_;
};

}  // namespace

QWidget* MetronomeHost::buildMetronomeToggle(MetronomeToggleOptions options, QWidget* parent) {
  return new MetronomeToggleButton(*this, options, parent);
}

QWidget* MetronomeHost::buildMetronomeSettings(std::function<void()> afterClose, QWidget* parent) {
  auto* button = new IconButton(ViewIcon::settingsOutlined, 19, 0, std::nullopt, parent);
  button->setObjectName(QStringLiteral("chartMetronomeSettings"));
  button->setAccessibleName(QStringLiteral("Metronome settings"));
  button->setFixedSize(32, 40);
  ShortcutTooltipData tooltip;
  tooltip.message = QStringLiteral("Metronome settings");
  new ShortcutTooltip(button, tooltip);
  QPointer<MetronomeHost> host(this);
  QObject::connect(button, &QAbstractButton::clicked, button, [host, button, afterClose = std::move(afterClose)] {
    if (!host) return;
    const std::shared_ptr<const SettingsRepository> settings = host->hooks().metronomeSettings();
    // The coroutine lambda captures nothing: the closure is a local of the click handler and is
    // gone once that returns, while the dialog may still be open. What it needs comes in as
    // parameters, which the coroutine frame keeps.
    auto open = [](QWidget* context, std::shared_ptr<const SettingsRepository> repository,
                   std::function<void()> done) -> QCoro::Task<> {
      // Taken before the wait, so that the callback is skipped when the button was destroyed while
      // the dialog was open.
      const StillThere stillThere(context);
      QCoro::Task<> dialog = showSettingsDialog(context, std::move(repository), SettingsTab::metronome);
      co_await std::move(dialog);
      if (stillThere && done) done();
    };
    // afterClose is copied, not moved, because the next click needs it again.
    runDetached(button, QStringLiteral("metronome settings"), open(button, settings, afterClose));
  });
  return button;
}

QWidget* MetronomeHost::buildMetronomeOverlay(std::function<void()> onPause, std::function<void()> onFlash, bool paused,
                                              QWidget* parent) {
  return new MetronomeOverlay(*this, std::move(onPause), std::move(onFlash), paused, parent);
}

}  // namespace qv
