/*
 * Keeps a window's overlay entries in one vector sorted by level, bottom to top, and makes the
 * widget stacking follow it. Adding an entry or bringing it to the front goes through
 * insertAtTopOf, which ends in raiseEntries. The layer also filters the window's events, to
 * restore the order when another child widget arrives.
 */
#include "ui/foundation/overlay_layer.h"

#include "ui/foundation/scope.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace qv {

OverlayLayer::OverlayLayer(QWidget* window) : QObject(window), AttachedMark(this) { window->installEventFilter(this); }

OverlayLayer& OverlayLayer::of(QWidget* widget) {
  QWidget* window = widget->window();
  if (auto* found = attachedTo<OverlayLayer>(window)) return *found;
  return *new OverlayLayer(window);
}

// The cast holds because the constructor takes a widget as the parent.
QWidget* OverlayLayer::window() const { return static_cast<QWidget*>(parent()); }

void OverlayLayer::add(QWidget* entry, OverlayLevel level, QWidget* owner) {
  // Clearing the window type bits makes a former top-level widget, such as a popup, an ordinary
  // child of the window.
  if (entry->parentWidget() != window()) entry->setParent(window(), entry->windowFlags() & ~Qt::WindowType_Mask);
  // Drops an earlier record first, so adding an entry twice moves it instead of listing it twice.
  std::erase_if(entries_, [entry](const Entry& e) { return e.widget == entry; });
  insertAtTopOf({entry, level, owner == nullptr});
  setScopeOwner(entry, owner ? owner : content_.data());
}

void OverlayLayer::bringToFront(QWidget* entry) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [entry](const Entry& e) { return e.widget == entry; });
  if (found == entries_.end()) return;
  const Entry moved = *found;
  entries_.erase(found);
  insertAtTopOf(moved);
}

// With two popups and a tooltip listed, a message bar goes in at index 2, before the tooltip; with
// no higher level present it goes last.
void OverlayLayer::insertAtTopOf(Entry entry) {
  // Last of its level, below the first entry of a higher one.
  const auto above =
      std::find_if(entries_.begin(), entries_.end(), [&entry](const Entry& e) { return e.level > entry.level; });
  entries_.insert(above, std::move(entry));
  raiseEntries();
}

void OverlayLayer::setContent(QWidget* content) {
  content_ = content;
  for (const Entry& e : entries_) {
    // Entries added with an explicit owner keep it when the content changes.
    if (e.widget && e.ownedByContent) setScopeOwner(e.widget, content);
  }
  raiseEntries();
}

std::vector<QWidget*> OverlayLayer::entries() const {
  std::vector<QWidget*> out;
  for (const Entry& e : entries_) {
    if (e.widget) out.push_back(e.widget);
  }
  return out;
}

void OverlayLayer::raiseEntries() {
  // Entries deleted elsewhere leave null pointers, which must go before the loop dereferences
  // them. Raising from first to last leaves the last entry on top.
  std::erase_if(entries_, [](const Entry& e) { return e.widget.isNull(); });
  for (const Entry& e : entries_) e.widget->raise();
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
  // A child added later (new content) would stack above the entries.
  if (watched == window() && event->type() == QEvent::ChildAdded) {
    auto* added = static_cast<QChildEvent*>(event)->child();
    const bool isEntry =
        std::any_of(entries_.begin(), entries_.end(), [added](const Entry& e) { return e.widget == added; });
    if (added->isWidgetType() && !isEntry) raiseEntries();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
