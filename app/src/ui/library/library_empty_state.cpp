/*
 * Lays out a centred column of icon, title, optional message, hints and either an add button or a
 * zero-size widget, which is the view's focus target. The constructor builds the fixed parts once,
 * while buildHints replaces only the hint box, at the index the constructor noted, when
 * KeyboardHintsBuilder calls back. The focus node is bound to the target, and showing the view or
 * pressing on it asks that node for the focus.
 */
#include "ui/library/library_empty_state.h"

#include "keyboard/keyboard_hints.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/key_caps.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr qreal kEmptyIconSize = 40;
constexpr qreal kEmptyAddIconSize = 32;
constexpr int kEmptyAddPadding = 16;
constexpr int kEmptySidePadding = 24;

// The screens build an empty state before it stands under the window's
// theme: its texts take their colours once it is shown there.
QLabel* emptyStateText(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  watchTheme(label, [label](const AppTheme& theme) {
    TextStyle style = theme.text.bodyMedium;
    style.size = 13;
    style.color = theme.scheme.onSurfaceVariant;
    applyTextStyle(label, style);
  });
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setContentsMargins(kEmptySidePadding, 0, kEmptySidePadding, 0);
  return label;
}

// The filled add button: a white plus with a dark outline (the add icon
// four times in black at 54 %, shifted a pixel each way, once in white on
// top) on the primary colour.
class EmptyStateAddButton final : public QAbstractButton {
 public:
  explicit EmptyStateAddButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("empty-state-add"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const int side = static_cast<int>(kEmptyAddIconSize) + 2 * kEmptyAddPadding;
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hasFocus() ? QPen(theme.scheme.onSurface, 2) : Qt::NoPen);
    painter.setBrush(theme.scheme.primary);
    // Drawn 1 px inside the widget, because the 2 px focus ring is centred on the ellipse's edge
    // and its outer half would otherwise be cut off.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const qreal dpr = devicePixelRatioF();
    QColor shade(Qt::black);
    shade.setAlphaF(0.54);
    const QPixmap outline = viewIconPixmap(ViewIcon::add, kEmptyAddIconSize, shade, dpr);
    const QPointF at(kEmptyAddPadding, kEmptyAddPadding);
    for (QPointF shift : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
      painter.drawPixmap(at + shift, outline);
    painter.drawPixmap(at, viewIconPixmap(ViewIcon::add, kEmptyAddIconSize, Qt::white, dpr));
  }
};

}  // namespace

// focusNode_ is read from inputs_, not from the moved-from parameter, so inputs_ must stay
// declared before it in the class.
LibraryEmptyState::LibraryEmptyState(LibraryEmptyStateInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), focusNode_(inputs_.focusNode) {
  setObjectName(QStringLiteral("library-empty-state"));
  if (!focusNode_) focusNode_ = new FocusNode(this);
  const AppTheme& theme = themeForPainting(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  column_ = new QVBoxLayout;
  column_->setSpacing(0);
  outer->addLayout(column_);
  outer->addStretch(1);

  QColor iconColor = theme.scheme.onSurfaceVariant;
  iconColor.setAlphaF(iconColor.alphaF() * 0.4);
  column_->addWidget(new IconView(inputs_.icon, kEmptyIconSize, iconColor, this), 0, Qt::AlignHCenter);
  column_->addSpacing(10);
  QLabel* title = plainLabel(inputs_.title, this);
  title->setObjectName(QStringLiteral("empty-state-title"));
  watchTheme(title, [title](const AppTheme& shown) { applyTextStyle(title, shown.text.titleSmall); });
  title->setAlignment(Qt::AlignCenter);
  column_->addWidget(title);
  if (inputs_.message) {
    column_->addSpacing(4);
    QLabel* message = emptyStateText(*inputs_.message, this);
    message->setObjectName(QStringLiteral("empty-state-message"));
    column_->addWidget(message);
  }
  // Marks the place between the texts and the action, and must be set before the builder exists,
  // as its callback inserts there. Spacings count as items too: icon, spacing and title make 3,
  // and a message with its spacing makes 5.
  hintsAt_ = column_->count();
  new KeyboardHintsBuilder(this, [this](bool hintsOff) { buildHints(hintsOff); });

  if (inputs_.onAction) {
    column_->addSpacing(20);
    auto* button = new EmptyStateAddButton(this);
    connect(button, &QAbstractButton::clicked, this, [this] {
      if (inputs_.onAction) inputs_.onAction();
    });
    ShortcutTooltipData tooltip;
    tooltip.message = inputs_.actionLabel.value_or(QString());
    tooltip.shortcut = inputs_.actionShortcut.value_or(QString());
    new ShortcutTooltip(button, tooltip);
    column_->addWidget(button, 0, Qt::AlignHCenter);
    target_ = button;
  } else {
    // Holds the focus so that the screen's keys reach it; never a Tab stop.
    target_ = new QWidget(this);
    target_->setObjectName(QStringLiteral("empty-state-focus"));
    target_->setFixedSize(0, 0);
    target_->setFocusPolicy(Qt::ClickFocus);
    column_->addWidget(target_, 0, Qt::AlignHCenter);
  }
  focusNode_->bind(target_);
  // A press anywhere on the empty state brings the focus back to it.
  installEventFilter(this);
}

// Drops the old box before choosing the new one, so hints_ stays null when the chosen kind has
// nothing to show and hintArea() then reports null.
void LibraryEmptyState::buildHints(bool hintsOff) {
  if (hints_) {
    column_->removeWidget(hints_);
    retireWidget(hints_);
    hints_ = nullptr;
  }
  if (hintsOff) {
    if (!inputs_.touchHint) return;
    hints_ = new QWidget(this);
    auto* box = new QVBoxLayout(hints_);
    // The gap above the hints is a margin of the box, not a spacing in the column, so it goes away
    // together with the box.
    box->setContentsMargins(0, 10, 0, 0);
    box->addWidget(emptyStateText(*inputs_.touchHint, hints_));
  } else {
    if (inputs_.shortcuts.empty()) return;
    hints_ = new QWidget(this);
    auto* box = new QVBoxLayout(hints_);
    box->setContentsMargins(0, 10, 0, 0);
    box->setSpacing(0);
    for (const EmptyStateShortcut& shortcut : inputs_.shortcuts) {
      auto* line = new QWidget(hints_);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(kEmptySidePadding, 2, kEmptySidePadding, 2);
      row->setSpacing(8);
      row->addStretch(1);
      row->addWidget(new KeyCapsLabel(shortcut.keys, true, line));
      QLabel* label = emptyStateText(shortcut.label, line);
      // The line's own margins already hold the side padding, so the one set by emptyStateText is
      // cleared; without wrapping, the label stays on one line beside its key caps.
      label->setContentsMargins(0, 0, 0, 0);
      label->setWordWrap(false);
      row->addWidget(label);
      row->addStretch(1);
      box->addWidget(line);
    }
  }
  hints_->setObjectName(QStringLiteral("empty-state-hints"));
  column_->insertWidget(hintsAt_, hints_);
  // A rebuild can happen while the view is already on screen, where a new child is not shown along
  // with its parent.
  hints_->show();
}

// An empty state on a screen that is not the current route must not pull the focus away from the
// one that is. A target that is not visible is passed over as well.
void LibraryEmptyState::takeFocusWhenCurrent() {
  if (isRouteCurrent(this) && target_ && target_->isVisible()) focusNode_->requestFocus();
}

void LibraryEmptyState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The route and the visibility are tested when the callback runs, not when the view is shown,
  // since either can change in between.
  afterFirstFrame(this, [this] { takeFocusWhenCurrent(); });
}

// The view filters its own events, so it sees presses made directly on it and those its children
// leave unhandled, with whichever mouse button.
bool LibraryEmptyState::eventFilter(QObject* watched, QEvent* event) {
  // The press still reaches whatever is under it.
  if (watched == this && event->type() == QEvent::MouseButtonPress) focusNode_->requestFocus();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
