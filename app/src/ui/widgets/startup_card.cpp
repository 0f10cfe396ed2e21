/*
 * Builds a start-up page from two nested layouts: the outer one centres a painted card, the inner
 * one is the column that callers fill. The card prefers its greatest width, so it is narrower only
 * where the page leaves less room.
 */
#include "ui/widgets/startup_card.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr qreal kCardRadius = 12;

// As wide as allowed (560, less in a narrow window), as high as its column.
class CardSurface : public QWidget {
 public:
  using QWidget::QWidget;

  QSize sizeHint() const override {
    // A column with wrapping text has a height only for a given width, so it is measured at the
    // full 560; otherwise the plain hint serves.
    const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kStartupCardMaxWidth)
                                                                 : QWidget::sizeHint().height();
    return {kStartupCardMaxWidth, height};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(shape, themeForPainting(this).card);
  }
};

}  // namespace

StartupCard::StartupCard(QWidget* parent) : QWidget(parent), card_(new CardSurface(this)) {
  setObjectName(QStringLiteral("StartupCard"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(kStartupCardMargin, kStartupCardMargin, kStartupCardMargin, kStartupCardMargin);
  card_->setMaximumWidth(kStartupCardMaxWidth);
  column_ = new QVBoxLayout(card_);
  column_->setContentsMargins(kStartupCardPadding, kStartupCardPadding, kStartupCardPadding, kStartupCardPadding);
  column_->setSpacing(0);
  column_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  page->addWidget(card_, 0, Qt::AlignCenter);
}

}  // namespace qv
