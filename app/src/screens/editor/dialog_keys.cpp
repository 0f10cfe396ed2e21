/*
 * Registers an early key handler for one dialog route and passes on key presses and releases only
 * while that route is open and current.
 */
#include "screens/editor/dialog_keys.h"

#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"

#include <QKeyEvent>

namespace qv {

void DialogKeyHandler::install(DialogRoute* route, std::function<bool(QKeyEvent&)> handle) {
  if (!route) return;
  QPointer<DialogRoute> guarded(route);
  *registration_ = addEarlyKeyHandler([guarded, handle = std::move(handle)](QKeyEvent& event) {
    if (!guarded || guarded->state() != DialogRouteState::open) return false;
    const Navigator* navigator = Navigator::of(guarded);
    if (!navigator || navigator->currentRoute() != guarded.data()) return false;
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return false;
    return handle(event);
  });
  // The route may outlive this object, so its destroyed signal holds only a weak reference; once
  // this object is gone the lock fails and nothing happens.
  std::weak_ptr<std::unique_ptr<EarlyKeyHandlerRegistration>> weak = registration_;
  QObject::connect(route, &QObject::destroyed, [weak] {
    if (auto held = weak.lock()) held->reset();
  });
}

}  // namespace qv
