#include "ui/search/adaptive_search_field.h"

#include "core/errors.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/lists/focus_node.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kHeight = 44;
constexpr int kClearWidth = 30;
constexpr qreal kClearIconSize = 18;
constexpr qreal kSearchIconSize = 20;
constexpr qreal kTextSize = 13;
constexpr qreal kRadius = 10;

QColor mutedOf(const AppTheme& theme) {
  return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
}

}  // namespace

SearchTextController::SearchTextController(QString text, QObject* parent) : QObject(parent), text_(std::move(text)) {}

void SearchTextController::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Q_EMIT textChanged(text_);
}

AdaptiveSearchField::AdaptiveSearchField(AdaptiveSearchFieldInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), controller_(inputs_.controller), focusNode_(inputs_.focusNode) {
  if (!controller_) throw ArgumentError(u"AdaptiveSearchField needs a text controller."_s);
  if (!inputs_.key.isEmpty()) setObjectName(inputs_.key);
  setFixedHeight(kHeight);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  icon_ = new IconView(ViewIcon::search, kSearchIconSize);
  icon_->setFixedSize(kHeight, kHeight);
  row->addWidget(icon_);

  edit_ = new QLineEdit;
  edit_->setObjectName(u"search-input"_s);
  edit_->setPlaceholderText(inputs_.hint);
  edit_->setFrame(false);
  edit_->setFont(fontOfPixelSize(font(), kTextSize));
  edit_->setText(controller_->text());
  // Typed "/", "?" and "`" stay text instead of reaching the app shortcuts.
  auto* guard = new TextEntryShortcutGuard(edit_);
  row->addWidget(guard, 1);

  clear_ = new IconButton(ViewIcon::clear, kClearIconSize, 0);
  clear_->setObjectName(u"search-clear"_s);
  clear_->setFixedSize(kClearWidth, kHeight);
  clear_->setFocusPolicy(Qt::NoFocus);
  setShortcutTooltip(clear_, {.message = u"Clear search"_s, .shortcut = u"Esc"_s});
  row->addWidget(clear_);

  if (focusNode_) focusNode_->bind(edit_);
  connect(edit_, &QLineEdit::textEdited, controller_, [this](const QString& text) { controller_->setText(text); });
  connect(controller_, &SearchTextController::textChanged, this, &AdaptiveSearchField::showText);
  // Clearing leaves the focus where it is.
  connect(clear_, &QAbstractButton::clicked, controller_, [this] { controller_->clear(); });
  qApp->installEventFilter(this);
  setFieldWidth(inputs_.width);
  updateClear();
}

AdaptiveSearchField::~AdaptiveSearchField() {
  qApp->removeEventFilter(this);
  if (focusNode_ && focusNode_->wrapper() == edit_) focusNode_->bind(nullptr);
}

void AdaptiveSearchField::setFieldWidth(qreal width) {
  inputs_.width = std::max<qreal>(0, width);
  setFixedWidth(static_cast<int>(std::lround(inputs_.width)));
}

IconButton* AdaptiveSearchField::clearButton() const { return clear_->isVisibleTo(this) ? clear_ : nullptr; }

QSize AdaptiveSearchField::sizeHint() const { return {static_cast<int>(std::lround(inputs_.width)), kHeight}; }

void AdaptiveSearchField::showText(const QString& text) {
  // Only a change from elsewhere moves the caret; typing keeps it.
  if (edit_->text() != text) edit_->setText(text);
  updateClear();
}

void AdaptiveSearchField::updateClear() { clear_->setVisible(inputs_.clearAllowed && !edit_->text().isEmpty()); }

void AdaptiveSearchField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The theme is found once the field stands in its window.
  const AppTheme& theme = themeForPainting(this);
  const QColor muted = mutedOf(theme);
  icon_->setColor(muted);
  clear_->setForeground(muted);
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme.scheme.onSurface);
  palette.setColor(QPalette::PlaceholderText, muted);
  edit_->setPalette(palette);
}

void AdaptiveSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(themeForPainting(this).scheme.surfaceContainerHigh);
  painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

bool AdaptiveSearchField::eventFilter(QObject* watched, QEvent* event) {
  // A click on a focusable widget takes the focus before the press reaches
  // that widget: the press still counts as a tap outside the edited field.
  if (watched == edit_ && event->type() == QEvent::FocusOut) {
    lostToClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    return false;
  }
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  if (!edit_->hasFocus() && !lostToClick_) return false;
  // A press passes here once per widget it bubbles through: the first
  // widget is the one under the pointer.
  const auto* press = static_cast<QMouseEvent*>(event);
  const std::pair<quint64, QPointF> seen{press->timestamp(), press->globalPosition()};
  if (seen == lastPress_) return false;
  lastPress_ = seen;
  lostToClick_ = false;
  auto* target = static_cast<QWidget*>(watched);
  if (target == this || isAncestorOf(target)) return false;
  if (inputs_.onTapOutside) {
    inputs_.onTapOutside();
  } else {
    edit_->clearFocus();
  }
  return false;
}

}  // namespace qv
