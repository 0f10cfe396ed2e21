/*
 * Puts a barrier widget over the owner's window and closes it once, whatever the cause. A press
 * beside the surface, the returned close function and the owner's destruction all run the same
 * `finish`, whose copies share one flag.
 */
#include "ui/tags/tag_popup.h"

#include "keyboard/action.h"
#include "ui/foundation/overlay_layer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// Covers the window; keeps itself over it as the window resizes.
class TagPopupBarrier : public QWidget {
 public:
  explicit TagPopupBarrier(QWidget* window) : QWidget(window) {
    setObjectName(u"tag-popup-barrier"_s);
    setGeometry(window->rect());
    window->installEventFilter(this);
  }
  std::function<void()> onPress;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // QWidget ignores presses by default, so one on the surface travels up to the barrier too;
    // only a press outside the visible children may close it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible() && child->geometry().contains(event->position().toPoint())) return;
    }
    if (onPress) onPress();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == parentWidget()) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }
};

}  // namespace

TagPopup openTagPopup(QWidget* owner, std::function<void()> onClosed) {
  QWidget* window = owner->window();
  auto* barrier = new TagPopupBarrier(window);
  const QPointer<QWidget> barrierRef = barrier;
  auto closed = std::make_shared<bool>(false);
  auto finish = [closed, barrierRef, onClosed = std::move(onClosed)](bool ownerDying) {
    if (*closed) return;
    *closed = true;
    if (barrierRef) {
      barrierRef->hide();
      // The close may come from an event handler of the barrier or of a widget on it, so the
      // deletion waits for the event loop.
      barrierRef->deleteLater();
    }
    if (!ownerDying && onClosed) runGuarded(u"tag pop-up closed"_s, onClosed);
  };
  barrier->onPress = [finish] { finish(false); };
  // With the barrier as context, the connection ends when the barrier is deleted.
  QObject::connect(owner, &QObject::destroyed, barrier, [finish] { finish(true); });
  OverlayLayer::of(window).add(barrier, OverlayLevel::popup, owner);
  barrier->show();
  return {barrier, [finish] { finish(false); }};
}

}  // namespace qv
