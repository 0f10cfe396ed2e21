#pragma once

// The widgets a window shows above its content: pop-up lists and menus, the
// message bar and tooltips. Each is an entry: a direct child of the window,
// kept stacked above every other child by its level (pop-ups, then the
// message bar, then tooltips), and inside one level in the order the
// entries were added. The layer itself has no area, so the pointer
// reaches the content wherever no entry shows; an entry that only shows
// (a tooltip) lets it through as well.
//
// An entry's scope lookups continue at the widget it belongs to: its owner,
// or the window's content for an entry without one.
//
// Thread: the UI thread. One layer per window, attached to it.

#include "core/attached.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace qv {

// The levels of the overlay, bottom to top: whatever the order of adding, a
// pop-up list never covers the message bar, and tooltips stay above both.
enum class OverlayLevel { popup, messageBar, tooltip };

class OverlayLayer : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  // The layer of the window `widget` is in, created on first use.
  static OverlayLayer& of(QWidget* widget);

  QWidget* window() const;

  // Makes `entry` an entry of the layer at `level`: above the content, the
  // lower levels and the entries of its level added before. `owner` (not
  // owned) is the view it belongs to; null for the window's content. Adding
  // an entry again moves it to the top of its (new) level.
  void add(QWidget* entry, OverlayLevel level, QWidget* owner = nullptr);

  // Puts `entry` (an entry of the layer) on top of its level, as a shown
  // tooltip or message wants to be; entries of higher levels stay above it.
  void bringToFront(QWidget* entry);

  // The widget the window shows as its content; entries without an owner
  // read its scopes. Called whenever the content is replaced.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // The live entries, bottom to top.
  std::vector<QWidget*> entries() const;

  // Hides every entry of type T (as the open tooltips when the pointer
  // leaves a help glyph).
  template <class T>
  void hideAll() {
    for (QWidget* entry : entries()) {
      if (auto* t = qobject_cast<T*>(entry)) t->hide();
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit OverlayLayer(QWidget* window);
  struct Entry {
    QPointer<QWidget> widget;
    OverlayLevel level;
    bool ownedByContent;
  };
  void insertAtTopOf(Entry entry);
  void raiseEntries();

  std::vector<Entry> entries_;
  QPointer<QWidget> content_;
};

}  // namespace qv
