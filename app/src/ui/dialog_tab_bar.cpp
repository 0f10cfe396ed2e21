/*
 * Draws the top of a dialog that has sections: a title row and, below it, a bar of tab chips. The
 * title row follows its window by an event filter, so the key hint is judged again on a resize, a
 * show or a change of parent. The bar has no layout of its own: one routine both measures and
 * places the chips, so the height promised to a parent layout matches the result. Chips take their
 * selected and outlined state when built and have no setters for it, so another selection needs a
 * new bar. Taps go from chip to bar to the caller's callback as an index.
 */
#include "ui/dialog_tab_bar.h"

#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/control_paint.h"
#include "ui/dialog_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/view_assets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kHintWindowWidth = 520;
constexpr int kFlowGap = 6;
constexpr int kMaxNumbered = 9;
constexpr qreal kChipRadius = 8;
// Used both to size a chip and to inset its text when painting; the two must agree or the label
// would not fit its box.
constexpr QMargins kChipPadding{10, 5, 10, 5};

// The badge pill: primary at 0.12, radius 10, its text 12 at 600 in the
// accent, letter spacing 0.6.
class BadgePill : public DialogElidedLabel {
 public:
  explicit BadgePill(QString text, QWidget* parent) : DialogElidedLabel(std::move(text), parent) {
    setObjectName(u"dialog-header-badge"_s);
    // The base label adds these margins to its size hint and takes them off before cutting the
    // text, so the pill grows around the text.
    setContentsMargins(8, 2, 8, 2);
    watchTheme(this, [this](const AppTheme& theme) {
      applyTextStyle(this, TextStyle{.size = 12, .weight = 600, .letterSpacing = 0.6, .color = theme.accent()});
    });
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, withAlpha(themeForPainting(this).scheme.primary, 0.12));
    // Only one painter may be active on a widget at a time, so this one ends before the base class
    // paints the text over the pill.
    painter.end();
    DialogElidedLabel::paintEvent(event);
  }
};

// The icon is rendered again on each theme call, because its colour is baked into the image; the
// pixel ratio is read at that moment too.
QToolButton* iconButton(ViewIcon icon, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(size, size));
  watchTheme(button, [button, icon, size](const AppTheme& theme) {
    button->setIcon(viewIconOf(icon, size, theme.scheme.onSurfaceVariant, button->devicePixelRatioF()));
  });
  return button;
}

}  // namespace

DialogTabbedHeader::DialogTabbedHeader(QIcon icon, QString title, std::function<void()> onClose,
                                       std::optional<QString> badge, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"dialog-tabbed-header"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 14, 12, 12);
  row->setSpacing(0);
  auto* iconView = new QLabel(this);
  iconView->setObjectName(u"dialog-header-icon"_s);
  watchTheme(iconView, [iconView, icon](const AppTheme& theme) {
    // The icon is drawn in the primary colour whatever its own.
    QPixmap pixmap = icon.pixmap(22, 22);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and takes only the colour from the fill, so the shape and
    // its soft edges stay.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), theme.scheme.primary);
    painter.end();
    iconView->setPixmap(pixmap);
  });
  iconView->setFixedSize(22, 22);
  row->addWidget(iconView);
  row->addSpacing(10);
  auto* titleView = new DialogElidedLabel(std::move(title), this);
  // The title's size hint is the width of its whole text. Ignoring it keeps a long title from
  // widening the dialog; the stretch of 1 then gives the title what the other items leave.
  titleView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleView->setObjectName(u"dialog-header-title"_s);
  watchTheme(titleView, [titleView](const AppTheme& theme) {
    applyTextStyle(titleView, TextStyle{.size = 16, .weight = 700, .color = theme.scheme.onSurface});
  });
  row->addWidget(titleView, 1);
  if (badge) {
    row->addSpacing(10);
    auto* pill = new BadgePill(*badge, this);
    // Maximum lets the pill shrink, cutting its text, but not grow past its hint.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(pill, 0);
  }
  hint_ = new QWidget(this);
  hint_->setObjectName(u"dialog-header-hint"_s);
  auto* hintRow = new QHBoxLayout(hint_);
  hintRow->setContentsMargins(4, 0, 4, 0);
  hintRow->setSpacing(4);
  hintRow->addWidget(new KeyCap(u"Esc"_s, false, hint_));
  auto* toClose = new QLabel(u"to close"_s, hint_);
  toClose->setTextFormat(Qt::PlainText);
  watchTheme(toClose, [toClose](const AppTheme& theme) { applyTextStyle(toClose, dialogCaptionStyle(theme.scheme)); });
  hintRow->addWidget(toClose);
  row->addWidget(hint_);
  auto* close = iconButton(ViewIcon::close, 20, this);
  close->setObjectName(u"dialog-header-close"_s);
  close->setAccessibleName(u"Close"_s);
  setShortcutTooltip(close, {u"Close"_s, u"Esc"_s, true});
  // The callback is moved into the connection, so `onClose` must not be used further down. An
  // empty one makes the click do nothing.
  connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  row->addWidget(close);
  connect(&shortcutHintsOff(), &ShortcutHintsSwitch::changed, this, [this] { refreshHint(); });
  refreshHint();
}

// Asks isHidden, not isVisible, so the answer is right even before the window itself is on screen.
bool DialogTabbedHeader::showsKeyHint() const { return !hint_->isHidden(); }

void DialogTabbedHeader::refreshHint() {
  // The bound is inclusive: a window 520 wide shows the hint, one 519 wide does not.
  const bool wide = window()->width() >= kHintWindowWidth;
  hint_->setVisible(wide && showKeyboardHints());
}

bool DialogTabbedHeader::event(QEvent* event) {
  // The hint follows the window's width: watch the window it is in now.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    // The filter leaves the old window before it goes on the new one. When the header is itself
    // the window, no filter is installed. Show is handled as well as ParentChange because moving
    // an ancestor changes the window without changing this widget's parent.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
    refreshHint();
  }
  return QWidget::event(event);
}

bool DialogTabbedHeader::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends Resize after the new size is set, so refreshHint already reads the new width. The
  // event is passed on, not swallowed.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refreshHint();
  return QWidget::eventFilter(watched, event);
}

DialogTabChip::DialogTabChip(QString label, std::optional<int> number, bool selected, bool outlined,
                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), selected_(selected), outlined_(outlined), onTap_(std::move(onTap)) {
  setObjectName(u"dialog-tab-"_s + label_);
  setAccessibleName(label_);
  setCursor(Qt::PointingHandCursor);
  // The number appears only in the tooltip; paintEvent draws the label alone. The body reads
  // `label_` because `label` has been moved from.
  setShortcutTooltip(this, {label_, number ? QString::number(*number) : QString(), true});
}

// Shared by sizeHint and paintEvent so the text is measured in the font it is drawn in; a selected
// chip is bolder and may need more width.
QFont DialogTabChip::labelFont() const {
  return TextStyle{.size = 12, .weight = selected_ ? 700 : 500, .color = {}}.font(font());
}

// A label 40 wide and 15 high gives a chip of 60 by 25.
QSize DialogTabChip::sizeHint() const {
  const QFontMetrics metrics(labelFont());
  return {metrics.horizontalAdvance(label_) + kChipPadding.left() + kChipPadding.right(),
          metrics.height() + kChipPadding.top() + kChipPadding.bottom()};
}

void DialogTabChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The inset is half the 1.2 pen, so the outline stays inside the widget instead of being clipped
  // at its edges.
  const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
  QPainterPath path;
  path.addRoundedRect(box, kChipRadius, kChipRadius);
  if (selected_) painter.fillPath(path, withAlpha(theme.scheme.primary, 0.14));
  if (outlined_) painter.strokePath(path, QPen(theme.scheme.primary, 1.2));
  painter.setFont(labelFont());
  painter.setPen(selected_ ? theme.accent() : theme.scheme.onSurfaceVariant);
  painter.drawText(rect().marginsRemoved(kChipPadding), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

void DialogTabChip::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the chip runs nothing, so a press can be called off by dragging away. The
  // event is accepted either way and does not reach the parent.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  event->accept();
}

DialogTabBar::DialogTabBar(QStringList labels, int selectedIndex, std::function<void(int)> onSelect, QString tooltip,
                           QString keyHint, bool focused, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"dialog-tab-bar"_s);
  for (int i = 0; i < labels.size(); ++i) {
    const bool selected = i == selectedIndex;
    chips_.push_back(new DialogTabChip(
        labels[i], i < kMaxNumbered ? std::optional(i + 1) : std::nullopt, selected, focused && selected,
        [onSelect, i] {
          if (onSelect) onSelect(i);
        },
        this));
  }
  auto* swap = new QLabel(this);
  swap->setObjectName(u"dialog-tab-swap"_s);
  watchTheme(swap, [swap](const AppTheme& theme) {
    swap->setPixmap(viewIconPixmap(ViewIcon::swapHoriz, 15, withAlpha(theme.scheme.onSurfaceVariant, 0.6),
                                   swap->devicePixelRatioF()));
  });
  swap->setFixedSize(15, 15);
  setShortcutTooltip(swap, {tooltip, keyHint, true});
  swap_ = swap;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Fills lines from left to right; `apply` false only measures. With three chips of 60 by 25 in a
// width of 200, the flow ends at 165: two chips fit, at 12 and 78, and the third would end at 204,
// so it wraps to y 39. The height is 39 + 25 + 8 = 72. Without chips it is 16.
int DialogTabBar::place(int width, bool apply) const {
  // Padding 12 horizontal and 8 vertical; the flow takes what the swap icon
  // leaves.
  const int flowLeft = 12;
  const int flowRight = width - 12 - swap_->width() - 8;
  int x = flowLeft;
  int y = 8;
  int lineHeight = 0;
  for (DialogTabChip* chip : chips_) {
    const QSize size = chip->sizeHint();
    // The first chip of a line never wraps, so one wider than the flow runs over instead of
    // leaving an empty line above it.
    if (x > flowLeft && x + size.width() > flowRight) {
      x = flowLeft;
      y += lineHeight + kFlowGap;
      lineHeight = 0;
    }
    if (apply) chip->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + kFlowGap;
    lineHeight = std::max(lineHeight, size.height());
  }
  const int height = y + lineHeight + 8;
  // Centred on the full height, which is known only after the loop.
  if (apply) swap_->move(width - 12 - swap_->width(), (height - swap_->height()) / 2);
  return height;
}

int DialogTabBar::heightForWidth(int width) const { return place(width, false); }

QSize DialogTabBar::sizeHint() const {
  int w = 24 + swap_->width() + 8;
  // Counts a gap after the last chip too, so at this width all chips fit on one line with 6 to
  // spare.
  for (DialogTabChip* chip : chips_) w += chip->sizeHint().width() + kFlowGap;
  return {w, heightForWidth(w)};
}

void DialogTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
}

}  // namespace qv
