/*
 * Keeps a label filled with the wordmark picture that suits the current theme, scaled to the
 * window around it. event() reacts to showing, to a new parent and to theme changes, while
 * eventFilter() reacts to the window's resizes. Both end in refresh(), which also moves the event
 * filter to the window the label now belongs to.
 */
#include "ui/widgets/brand_wordmark.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QEvent>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace qv {

BrandWordmark::BrandWordmark(int maxWidth, QWidget* parent) : QLabel(parent), maxWidth_(maxWidth) {
  setAccessibleName(QStringLiteral("Quorvella"));
  setAlignment(Qt::AlignCenter);
}

void BrandWordmark::refresh() {
  QWidget* window = this->window();
  if (window != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window;
    if (window != this) window->installEventFilter(this);
  }
  asset_ = themeForPainting(this).isDark() ? kWordmarkDarkAsset : kWordmarkLightAsset;
  const QPixmap picture(asset_);
  const int width = std::min(maxWidth_, static_cast<int>(std::lround(0.7 * window->width())));
  // A picture that does not load, or a window without width, leaves the former pixmap and size in
  // place.
  if (picture.isNull() || width <= 0) return;
  const int height = static_cast<int>(std::lround(width * picture.height() / qreal(picture.width())));
  const qreal ratio = devicePixelRatioF();
  // Scaling happens in device pixels: a 400-wide window gives a 280-wide label, which at ratio 2
  // gets 560 pixels and stays sharp.
  QPixmap scaled = picture.scaled(QSize(std::lround(width * ratio), std::lround(height * ratio)), Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  setPixmap(scaled);
  setFixedSize(width, height);
}

bool BrandWordmark::event(QEvent* event) {
  const QEvent::Type type = event->type();
  // Taken out from under every theme (its dialog closing), it keeps its look.
  const bool leavesEveryTheme = type == ScopeChangeEvent::type() && !findThemeOf(this);
  if ((type == QEvent::Show || type == QEvent::ParentChange || type == ScopeChangeEvent::type()) && !leavesEveryTheme) {
    // A hidden label can skip a parent change, because the Show event refreshes it later.
    if (type != QEvent::ParentChange || isVisible()) refresh();
  }
  return QLabel::event(event);
}

bool BrandWordmark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refresh();
  return QLabel::eventFilter(watched, event);
}

}  // namespace qv
