/*
 * Paints the two pages and keeps their colours in step with the theme. Both classes refresh their
 * child in event() on Show or on a ScopeChangeEvent, then pass the event on to QWidget, and both
 * look up the theme again on each paint. The progress page makes its indicator on Show and deletes
 * it on Hide, while the failure page keeps one label and changes its text, palette and font.
 */
#include "main/shell/home_pages.h"

#include "ui/foundation/plain_text.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qv::detail {

namespace {
constexpr int kIndicatorSide = 36;
constexpr qreal kIndicatorStroke = 4;
}  // namespace

HomeProgressPage::HomeProgressPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home-progress-page"));
  // Qt no longer clears the widget before a paint with this set, so paintEvent must cover the
  // whole rectangle; its fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* centre = new QVBoxLayout(this);
  centre->setContentsMargins(0, 0, 0, 0);
}

bool HomeProgressPage::event(QEvent* event) {
  // The indicator turns on a timer of its own: it exists only while the
  // page shows, and a theme change under a hidden page makes none.
  if (event->type() == QEvent::Show || (event->type() == ScopeChangeEvent::type() && isVisible())) syncIndicator();
  // The pointer is cleared along with the widget: the next Show runs syncIndicator, which would
  // otherwise read the colour of a deleted object.
  if (event->type() == QEvent::Hide) {
    delete indicator_;
    indicator_ = nullptr;
  }
  return QWidget::event(event);
}

void HomeProgressPage::syncIndicator() {
  const QColor colour = themeForPainting(this).scheme.primary;
  // An unchanged colour keeps the running indicator. Otherwise it is replaced as a whole, and
  // deleting the old widget also takes it out of the layout.
  if (indicator_ && indicator_->color() == colour) return;
  delete indicator_;
  indicator_ = new BusyIndicator(kIndicatorSide, kIndicatorStroke, colour, this);
  indicator_->setObjectName(QStringLiteral("home-progress-indicator"));
  static_cast<QVBoxLayout*>(layout())->addWidget(indicator_, 0, Qt::AlignCenter);
}

void HomeProgressPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), themeForPainting(this).pageBackground);
}

// The pointer stops here: the library under the page is out of reach.
void HomeProgressPage::mousePressEvent(QMouseEvent* event) { event->accept(); }
void HomeProgressPage::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void HomeProgressPage::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void HomeProgressPage::wheelEvent(QWheelEvent* event) { event->accept(); }

HomeFailurePage::HomeFailurePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home-failure-page"));
  auto* centre = new QVBoxLayout(this);
  centre->setContentsMargins(24, 24, 24, 24);
  label_ = plainLabel(QString(), this);
  label_->setObjectName(QStringLiteral("home-failure-text"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  centre->addWidget(label_);
}

void HomeFailurePage::setError(const QString& error) { label_->setText(QStringLiteral("Failed to start: ") + error); }

QString HomeFailurePage::text() const { return label_->text(); }

bool HomeFailurePage::event(QEvent* event) {
  // A hidden page follows the theme too: this costs no more than a palette and a font.
  if (event->type() == QEvent::Show || event->type() == ScopeChangeEvent::type()) syncColours();
  return QWidget::event(event);
}

void HomeFailurePage::syncColours() {
  const AppTheme& theme = themeForPainting(this);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, theme.scheme.onSurface);
  label_->setPalette(palette);
  label_->setFont(theme.text.bodyLarge.font(font()));
}

void HomeFailurePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), themeForPainting(this).pageBackground);
}

}  // namespace qv::detail
