#include "ui/widgets/startup_card.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr qreal kCardRadius = 12;

class CardSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(shape, themeOf(this).card);
  }
};

}  // namespace

StartupCard::StartupCard(QWidget* parent) : QWidget(parent), card_(new CardSurface(this)) {
  setObjectName(QStringLiteral("StartupCard"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(kStartupCardMargin, kStartupCardMargin, kStartupCardMargin, kStartupCardMargin);
  card_->setMaximumWidth(kStartupCardMaxWidth);
  card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  column_ = new QVBoxLayout(card_);
  column_->setContentsMargins(kStartupCardPadding, kStartupCardPadding, kStartupCardPadding, kStartupCardPadding);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  page->addWidget(card_, 0, Qt::AlignCenter);
}

}  // namespace qv
