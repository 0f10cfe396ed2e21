#include "ui/keyboard/shortcut_layer.h"

#include "keyboard/action.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

// The widget a key came from: the focus widget when it lies in `layer`,
// else the layer itself.
QWidget* keySource(QWidget* layer) {
  QWidget* focus = layer->window()->focusWidget();
  return focus && (focus == layer || layer->isAncestorOf(focus)) ? focus : layer;
}

}  // namespace

ShortcutLayer::ShortcutLayer(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void ShortcutLayer::setChild(QWidget* child) {
  delete child_;
  child_ = child;
  if (child_) layout()->addWidget(child_);
}

void ShortcutLayer::keyPressEvent(QKeyEvent* event) {
  const ShortcutMap::Binding* bound = bindings_.bindingFor(*event);
  if (!bound) {
    event->ignore();
    return;
  }
  // Copied: the callback may replace these bindings while it runs.
  const Intent intent = bound->intent;
  const std::function<void()> callback = intent == CallbackIntent ? bound->callback : std::function<void()>();
  if (dispatchIntent(keySource(this), intent, callback)) {
    event->accept();
    return;
  }
  event->ignore();
}

}  // namespace qv
