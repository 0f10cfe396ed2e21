#include "ui/tags/row_tag_label.h"

#include "ui/control_paint.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metadata_pill.h"
#include "ui/tags/baseline_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr int kRowTagPadX = 5;
constexpr int kRowTagPadY = 2;
constexpr int kRowTagBorder = 1;
constexpr qreal kRowTagRadius = 4;
constexpr qreal kRowTagBorderAlpha = 0.18;
constexpr qreal kRowTagDotGap = 4;

}  // namespace

CenterTagName::CenterTagName(qreal shift, QWidget* child, QWidget* parent)
    : QWidget(parent), shift_(shift), child_(child) {
  child_->setParent(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(sizeHint());
}

void CenterTagName::setShift(qreal shift) {
  if (shift == shift_) return;
  shift_ = shift;
  updateGeometry();
  place();
}

void CenterTagName::place() {
  const qreal y = height() / 2.0 + shift_ - baselineOf(child_);
  child_->setGeometry(0, static_cast<int>(std::lround(y)), width(), height());
}

void CenterTagName::resizeEvent(QResizeEvent*) { place(); }

bool CenterTagName::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

RowTagLabel::RowTagLabel(QString name, int color, TextStyle style, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(color), style_(std::move(style)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new BaselineRow;
  if (color_ != TagPalette::kNeutralSlot) {
    dot_ = new TagNameDot(color_, style_.size);
    dot_->setObjectName(u"row-tag-dot-"_s + name_);
    row->addItem(dot_);
  }
  text_ = new BaselineText(name_, style_);
  text_->setObjectName(u"row-tag-name-"_s + name_);
  row->addItem(text_, dot_ ? kRowTagDotGap : 0);
  center_ = new CenterTagName(0, row, this);
  center_->setShift(shiftNow());
  resize(sizeHint());
}

qreal RowTagLabel::shiftNow() const { return textScaleOf(const_cast<RowTagLabel*>(this)).factor * style_.size / 4; }

QSize RowTagLabel::sizeHint() const {
  return center_->sizeHint() + QSize(2 * (kRowTagPadX + kRowTagBorder), 2 * (kRowTagPadY + kRowTagBorder));
}

qreal RowTagLabel::baseline() const { return center_->y() + center_->baseline(); }

qreal RowTagLabel::measuredBaseline() const { return kRowTagPadY + kRowTagBorder + center_->measuredBaseline(); }

void RowTagLabel::resizeEvent(QResizeEvent*) {
  center_->setGeometry(rect().adjusted(kRowTagPadX + kRowTagBorder, kRowTagPadY + kRowTagBorder,
                                       -(kRowTagPadX + kRowTagBorder), -(kRowTagPadY + kRowTagBorder)));
}

void RowTagLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withAlpha(themeForPainting(this).scheme.onSurface, kRowTagBorderAlpha), kRowTagBorder));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRowTagRadius, kRowTagRadius);
}

bool RowTagLabel::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) center_->setShift(shiftNow());
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resize(sizeHint());
  }
  return QWidget::event(event);
}

}  // namespace qv
