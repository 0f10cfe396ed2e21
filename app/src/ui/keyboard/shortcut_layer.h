#pragma once

#include "keyboard/shortcut_map.h"

#include <QPointer>
#include <QWidget>

namespace qv {

// A wrapper view holding a binding map. Qt delivers a key to the focus
// widget first; a key it ignores bubbles up through the parents. When one
// reaches this layer, the layer looks up its combo, resolves the intent to
// the nearest enabled action from the focus widget up and invokes it, and
// the key counts as handled. Unbound keys, intents without an enabled action
// and every key-up go on to the next layer. A key bound to CallbackIntent
// runs its binding's callback where an enabled action for CallbackIntent is
// found, inside the same catch. UI thread only.
class ShortcutLayer : public QWidget {
  Q_OBJECT
 public:
  explicit ShortcutLayer(QWidget* parent = nullptr);

  // Places `child` (which the layer then owns) to fill the layer; nullptr
  // leaves the layer empty.
  void setChild(QWidget* child);

  void setBindings(ShortcutMap bindings) { bindings_ = std::move(bindings); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<QWidget> child_;
  ShortcutMap bindings_;
};

}  // namespace qv
