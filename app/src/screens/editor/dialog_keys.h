#pragma once

// The application-wide key handler of a dialog with single-key commands
// (tempo, key): it runs before the focused control, acts only while the
// dialog's route is the topmost screen, and goes when the route goes.
//
// Thread: the UI thread.

#include "keyboard/early_key_handlers.h"

#include <QPointer>
#include <functional>
#include <memory>

class QKeyEvent;

namespace qv {

class DialogRoute;

class DialogKeyHandler {
 public:
  // `handle` answers whether it took the key; it is asked only while
  // `route` is current on its navigator. The handler is removed when the
  // route is destroyed or this object goes, whichever comes first.
  void install(DialogRoute* route, std::function<bool(QKeyEvent&)> handle);

 private:
  std::shared_ptr<std::unique_ptr<EarlyKeyHandlerRegistration>> registration_ =
      std::make_shared<std::unique_ptr<EarlyKeyHandlerRegistration>>();
};

}  // namespace qv
