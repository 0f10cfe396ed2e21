/*
 * Shows a checkbox row that mirrors a preference, and a version line that copies build details on
 * a tap. The footer creates its child widgets once, in its constructor. Later updates are split in
 * two: arrange() replaces the layouts and the fixed height, and refresh() rewrites texts,
 * visibility and enabled state from info_ and arrangedNarrow_. When the window crosses the width
 * limit, event() stores the new form first and then runs both. A tap on the line and a click on
 * the button end in the same lambda, which does nothing until info_ is present.
 */
#include "ui/settings_dialog/about_tab.h"

#include "analytics/reports_preference.h"
#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/environment_chip.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kAboutWideWindow = 520;
constexpr int kAboutWideLineHeight = 30;
constexpr int kAboutNarrowLineHeight = 48;
constexpr int kChipGap = 5;
constexpr int kCopyGap = 6;
constexpr int kCopyBox = 26;
constexpr int kCopyIcon = 22;
// Splits the identity line, joins its parts again and leads the details on a wide line. It has to
// match what identityLine() writes: without a match the split yields one part, and the details
// come out empty.
const QString kDetailsSeparator = u" · "_s;
const QString kLineObjectName = u"build-info-footer-line"_s;

// The footer's line: a tap anywhere copies once the build information is
// loaded.
class FooterLine : public QWidget {
 public:
  FooterLine(BuildInfoFooter* footer, std::function<void()> tap)
      : QWidget(footer), footer_(footer), tap_(std::move(tap)) {
    setObjectName(kLineObjectName);
    setAccessibleName(QStringView(kCopyVersionInfoLabel).toString());
  }
  BuildInfoFooter* footer() const { return footer_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must still lie inside the line, so dragging off it cancels the tap. Before the
    // information is loaded the event goes to QWidget, which ignores it and lets it travel on to
    // the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && footer_->isLoaded()) {
      event->accept();
      tap_();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  BuildInfoFooter* footer_;
  std::function<void()> tap_;
};

// What assistive technology hears of the line: a button, enabled once the
// build information is loaded.
class FooterLineAccessible : public QAccessibleWidget {
 public:
  explicit FooterLineAccessible(QWidget* line) : QAccessibleWidget(line, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // The static cast holds because the factory below creates this interface for a FooterLine
    // alone.
    s.disabled = !static_cast<FooterLine*>(widget())->footer()->isLoaded();
    return s;
  }
};

// FooterLine declares no Q_OBJECT, so the class name Qt passes in cannot identify it. The object
// name is tested first and the dynamic_cast confirms the type. Returning null lets Qt go on to its
// other factories.
QAccessibleInterface* footerAccessibleFactory(const QString&, QObject* object) {
  if (object && object->isWidgetType() && object->objectName() == kLineObjectName &&
      dynamic_cast<FooterLine*>(object)) {
    return new FooterLineAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

void installFooterAccessibility() {
  // The static initialiser runs once per process, so a second footer does not install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(footerAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

QLabel* oneLineLabel(QWidget* parent, const QString& objectName) {
  QLabel* label = plainLabel(QString(), parent);
  // The labels sit in a line of fixed height, where wrapped text would be cut off.
  label->setWordWrap(false);
  label->setObjectName(objectName);
  return label;
}

}  // namespace

QString buildInfoDetails(const std::optional<BuildInfo>& info) {
  if (!info) return {};
  // For "A · B · C" the parts are A, B and C, and the result is "B · C". A line without the
  // separator is one single part, which is removed, leaving an empty string.
  QStringList parts = info->identityLine().split(kDetailsSeparator);
  if (!parts.isEmpty()) parts.removeFirst();
  return parts.join(kDetailsSeparator);
}

ReportsSettingsRow::ReportsSettingsRow(const ReportsPreference& reports, bool focused,
                                       std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString text = QStringView(kReportsSwitchLabel).toString();
  QLabel* label = plainLabel(text);
  // One line: the checkbox row is only as wide as its label asks.
  label->setWordWrap(false);
  watchTheme(label, [label](const AppTheme& theme) { applyTextStyle(label, dialogBodyStyle(theme.scheme)); });
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  DenseCheckboxRowOptions o;
  o.value = reports.value();
  o.onChanged = std::move(onChange);
  o.tooltipLabel = text;
  o.shortcut = u"Space"_s;
  o.label = label;
  o.enabled = true;
  o.showRing = focused;
  o.ringPadding = QMargins();
  row_ = new DenseCheckboxRow(std::move(o), this);
  row_->setObjectName(u"reports-checkbox-row"_s);
  layout->addWidget(row_);
  // The checkbox follows the preference's signal as well as its own clicks, so a change made
  // elsewhere shows here too. Passing this as the context ends the connection when the row is
  // destroyed.
  connect(&reports, &ReportsPreference::valueChanged, this, [this](bool allowed) { row_->setValue(allowed); });
}

void ReportsSettingsRow::setFocusedRow(bool focused) { row_->setShowRing(focused); }

BuildInfoFooter::BuildInfoFooter(std::optional<BuildInfo> info, Env env, bool focused, std::function<void()> onCopy,
                                 QWidget* parent)
    : QWidget(parent), info_(std::move(info)), env_(env), onCopy_(std::move(onCopy)) {
  installFooterAccessibility();
  setObjectName(u"build-info-footer"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tooltipArea_ = new QWidget(this);
  tooltipArea_->setObjectName(u"build-info-tooltip"_s);
  setShortcutTooltip(tooltipArea_, {QStringView(kCopyVersionInfoLabel).toString(), u"Space"_s, true});
  auto* areaLayout = new QVBoxLayout(tooltipArea_);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tooltipArea_);

  // Reads info_ and onCopy_ at the moment of the tap, so information that arrives through
  // setBuildInfo() later is taken into account without connecting anything again.
  const auto copy = [this] {
    if (info_ && onCopy_) runGuarded(u"copy version info"_s, onCopy_);
  };
  line_ = new FooterLine(this, copy);
  ring_ = new FocusRing(line_, 0, 8, false, tooltipArea_);
  ring_->setObjectName(u"build-info-focus"_s);
  ring_->setFocused(focused);
  areaLayout->addWidget(ring_);

  title_ = oneLineLabel(line_, u"build-info-version"_s);
  watchTheme(title_, [this](const AppTheme& theme) { applyTextStyle(title_, dialogBodyStyle(theme.scheme)); });
  // Null on prod; arrange() tests for that before it places the chip and the gap in front of it.
  chip_ = env_ == Env::Prod ? nullptr : new EnvironmentChip(env_, line_);
  if (chip_) chip_->setObjectName(u"build-info-environment"_s);
  details_ = oneLineLabel(line_, u"build-info-details"_s);
  watchTheme(details_, [this](const AppTheme& theme) { applyTextStyle(details_, dialogCaptionStyle(theme.scheme)); });
  copy_ = new QToolButton(line_);
  copy_->setObjectName(u"build-info-copy"_s);
  copy_->setAccessibleName(QStringView(kCopyVersionInfoLabel).toString());
  copy_->setAutoRaise(true);
  copy_->setFixedSize(kCopyBox, kCopyBox);
  copy_->setIconSize(QSize(kCopyIcon, kCopyIcon));
  // Clicking the button leaves the keyboard focus where it was.
  copy_->setFocusPolicy(Qt::NoFocus);
  watchTheme(copy_, [this](const AppTheme& theme) {
    // The colour is part of the icon, so each theme needs a new one, drawn for the device pixel
    // ratio of that moment.
    copy_->setIcon(
        viewIconOf(ViewIcon::contentCopy, kCopyIcon, onSurfaceVariantOf(theme.scheme), copy_->devicePixelRatioF()));
  });
  connect(copy_, &QToolButton::clicked, this, copy);

  // arrangedNarrow_ has to be set before the two calls below, since both read it. If the footer
  // has not reached its final window yet, event() corrects the form later.
  arrangedNarrow_ = isNarrow();
  arrange();
  refresh();
}

void BuildInfoFooter::setBuildInfo(std::optional<BuildInfo> info) {
  // An absent value is accepted too and puts the line back into its loading look.
  info_ = std::move(info);
  refresh();
}

void BuildInfoFooter::setFocusedRow(bool focused) { ring_->setFocused(focused); }

// Measures the window, not the footer: 519 is narrow, 520 is wide.
bool BuildInfoFooter::isNarrow() const { return window()->width() < kAboutWideWindow; }

void BuildInfoFooter::refresh() {
  title_->setText(u"Quorvella™ v"_s + (info_ ? info_->version : u"…"_s));
  const QString details = buildInfoDetails(info_);
  // On a wide line the details continue the title's row and need the separator in front; under the
  // title they start with their own text. A change of form therefore needs a refresh() as well as
  // an arrange().
  details_->setText(!arrangedNarrow_ && !details.isEmpty() ? kDetailsSeparator + details : details);
  details_->setVisible(!details.isEmpty());
  copy_->setEnabled(info_.has_value());
  if (info_) {
    line_->setCursor(Qt::PointingHandCursor);
  } else {
    line_->unsetCursor();
  }
  // The state in this event marks which flag may have changed, not its new value; listeners read
  // that from state(). It is sent on each refresh, even if the flag stayed the same.
  QAccessible::State changed;
  changed.disabled = true;
  QAccessibleStateChangeEvent event(line_, changed);
  QAccessible::updateAccessibility(&event);
}

void BuildInfoFooter::arrange() {
  // The children stay; only the layout that places them is made anew.
  delete line_->layout();
  // A widget accepts a new layout only while it has none, hence the deletion first. Deleting the
  // outer layout takes the nested ones with it but leaves the widgets, and on the first call there
  // is nothing to delete.
  auto* row = new QHBoxLayout(line_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* titleLine = new QHBoxLayout();
  titleLine->setSpacing(0);
  titleLine->addWidget(title_);
  if (chip_) {
    titleLine->addSpacing(kChipGap);
    titleLine->addWidget(chip_, 0, Qt::AlignVCenter);
  }
  if (arrangedNarrow_) {
    auto* stack = new QVBoxLayout();
    stack->setSpacing(0);
    // This stretch and the one at the end centre the two texts vertically in the 48-pixel line.
    stack->addStretch(1);
    titleLine->addStretch(1);
    stack->addLayout(titleLine);
    stack->addWidget(details_);
    stack->addStretch(1);
    row->addLayout(stack, 1);
  } else {
    row->addLayout(titleLine);
    row->addWidget(details_);
  }
  row->addSpacing(kCopyGap);
  row->addWidget(copy_, 0, Qt::AlignVCenter);
  // Keeps the wide line's contents together at the left. In the narrow form the stack itself takes
  // the spare width and pushes the button to the right edge.
  if (!arrangedNarrow_) row->addStretch(1);
  line_->setFixedHeight(arrangedNarrow_ ? kAboutNarrowLineHeight : kAboutWideLineHeight);
}

bool BuildInfoFooter::event(QEvent* event) {
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    // Rebuilds only when the form really changes, not on each resize. Storing the new form before
    // arrange() also matters because the new fixed height can cause another resize event, which
    // then finds both sides equal and stops.
    if (isNarrow() != arrangedNarrow_) {
      arrangedNarrow_ = isNarrow();
      arrange();
      refresh();
    }
  }
  return result;
}

}  // namespace qv
