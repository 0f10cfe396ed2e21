/*
 * Draws a tempo entry around a frameless QLineEdit: the box or underline goes beneath the line
 * edit's own text, the "bpm" suffix on top of it. The size class and the bare option fix the
 * geometry once, in the constructor, while applyLook() recomputes font and colours when the theme
 * or the text colour changes. Text changes and Return go to the owner's callbacks, where set,
 * without being interpreted here.
 */
#include "screens/editor/tempo_field.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleOption>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr qreal kBareFontSize = 36;
constexpr qreal kSuffixFontSize = 11;

}  // namespace

// The values follow the struct's order: font size, height, width, corner radius, horizontal
// padding. The return after the switch answers for a value outside the enum.
TempoFieldMetrics tempoFieldMetrics(TempoFieldSize size) {
  switch (size) {
    case TempoFieldSize::hero: return {30, 44, 148, 6, 8};
    case TempoFieldSize::row: return {14, 30, 100, 4, 6};
  }
  return {30, 44, 148, 6, 8};
}

TempoField::TempoField(TempoFieldOptions options, QWidget* parent) : QLineEdit(parent), options_(std::move(options)) {
  setObjectName(u"tempo-field"_s);
  setAlignment(Qt::AlignCenter);
  setFrame(false);
  setPlaceholderText(u"—"_s);
  setInputMethodHints(Qt::ImhDigitsOnly);
  // Anything but digits is dropped, typed or pasted.
  setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this));
  const TempoFieldMetrics metrics = tempoFieldMetrics(options_.size);
  setFixedSize(metrics.width, options_.bare ? metrics.height + 8 : metrics.height);
  // Room for the suffix is kept on both sides so that the digits stay centred: the row size leaves
  // 100 - 2 * (6 + 28) = 32 pixels for them.
  const int suffixRoom = options_.bare ? 0 : 28;
  setTextMargins(metrics.horizontalPadding + suffixRoom, 0, metrics.horizontalPadding + suffixRoom, 0);
  // textChanged also fires for setText, so filling the field from code calls onChanged too.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (options_.onChanged) options_.onChanged(text);
  });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (options_.onSubmitted) options_.onSubmitted();
  });
  watchTheme(this, [this](const AppTheme&) { applyLook(); });
  applyLook();
}

void TempoField::fillFrom(QLineEdit& field, std::optional<int> bpm) {
  field.setText(bpm ? QString::number(*bpm) : QString());
  field.selectAll();
}

void TempoField::setTextColor(std::optional<QColor> color) {
  options_.color = std::move(color);
  applyLook();
}

void TempoField::applyLook() {
  QFont font = this->font();
  font.setBold(true);
  font.setPixelSize(qRound(options_.bare ? kBareFontSize : tempoFieldMetrics(options_.size).fontSize));
  setFont(font);
  const AppTheme& theme = themeForPainting(this);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, options_.color.value_or(theme.scheme.onSurface));
  // An opaque base would let the line edit paint over the box drawn before it.
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  update();
}

// The constructor fixed the size, so the current size is also the wanted one.
QSize TempoField::sizeHint() const { return size(); }

void TempoField::paintEvent(QPaintEvent* event) {
  const AppTheme& theme = themeForPainting(this);
  const TempoFieldMetrics metrics = tempoFieldMetrics(options_.size);
  {
    // This painter must end before the base class opens its own on the same widget, hence the
    // block.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (options_.bare) {
      const QColor line = options_.color.value_or(theme.scheme.outlineVariant);
      painter.setPen(QPen(line, 1.5));
      // Half the pen's width above the bottom edge, so that the 1.5 pixel stroke is not cut off.
      const qreal y = height() - 0.75;
      painter.drawLine(QPointF(0, y), QPointF(width(), y));
    } else {
      const bool focused = hasFocus();
      const qreal border = focused ? 1.5 : 1.0;
      painter.setPen(QPen(focused ? theme.accent() : theme.scheme.outline, border));
      painter.setBrush(theme.scheme.surfaceContainerHighest);
      // A stroke is centred on its path; the inset of half a border keeps it inside the widget.
      painter.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2),
                              metrics.cornerRadius, metrics.cornerRadius);
    }
  }
  QLineEdit::paintEvent(event);
  if (options_.bare) return;
  QPainter painter(this);
  QFont suffix = font();
  suffix.setBold(false);
  suffix.setPixelSize(qRound(kSuffixFontSize));
  painter.setFont(suffix);
  painter.setPen(theme.scheme.onSurfaceVariant);
  const QRect area = rect().adjusted(0, 0, -metrics.horizontalPadding, 0);
  painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, u"bpm"_s);
}

void TempoField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Only an explicit false drops the selection; when unset, Qt's own behaviour on focus stands.
  if (options_.selectAllOnFocus && !*options_.selectAllOnFocus) deselect();
  update();
}

void TempoField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The border's colour and width depend on the focus, so losing it needs a repaint.
  update();
}

}  // namespace qv
