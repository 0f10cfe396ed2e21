/*
 * Offers keys to registered handlers through one process-wide filter object that holds the ordered
 * entry list. Adding a handler appends an entry and returns a handle that knows only its id;
 * destroying the handle erases the entry. Dispatch walks a copy of shared entries and checks each
 * one's removed mark, which lets handlers change the list during the walk.
 */
#include "keyboard/early_key_handlers.h"

#include "keyboard/key_delivery.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <vector>

namespace qv {
namespace {

struct Entry {
  quint64 id;
  EarlyKeyHandler handler;
  bool removed = false;
};

class EarlyKeyDispatcher final : public QObject {
 public:
  std::vector<std::shared_ptr<Entry>> entries;
  quint64 nextId = 1;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    // Asked before the empty-list test, so the tracker is consulted even while no handler is
    // registered.
    if (!delivery_.isFirstDelivery(receiver, event)) return false;
    if (entries.empty()) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    // A copy: a handler may add or remove handlers while the key is handled.
    const std::vector<std::shared_ptr<Entry>> calling = entries;
    // A handler added during this walk is not in the copy and is first called for a later event.
    for (const std::shared_ptr<Entry>& entry : calling) {
      if (entry->removed) continue;
      if (entry->handler(key)) {
        key.accept();
        return true;
      }
    }
    return false;
  }

 private:
  KeyDeliveryTracker delivery_;
};

// Created on first use, so handlers can be added before the filter is installed.
EarlyKeyDispatcher& dispatcher() {
  // Lives as long as the process, as the application filter it is.
  static auto* one = new EarlyKeyDispatcher;
  return *one;
}

bool installed = false;

}  // namespace

EarlyKeyHandlerRegistration::~EarlyKeyHandlerRegistration() {
  auto& entries = dispatcher().entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The mark is set before erasing, because a dispatch under way still holds the entry through
    // its copy.
    if ((*it)->id == id_) {
      (*it)->removed = true;
      entries.erase(it);
      return;
    }
  }
}

void installEarlyKeyDispatcher() {
  if (installed) return;
  installed = true;
  QCoreApplication::instance()->installEventFilter(&dispatcher());
}

std::unique_ptr<EarlyKeyHandlerRegistration> addEarlyKeyHandler(EarlyKeyHandler handler) {
  EarlyKeyDispatcher& one = dispatcher();
  const quint64 id = one.nextId++;
  one.entries.push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
  return std::make_unique<EarlyKeyHandlerRegistration>(id);
}

int earlyKeyHandlerCount() { return static_cast<int>(dispatcher().entries.size()); }

}  // namespace qv
