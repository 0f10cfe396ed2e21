#pragma once

// The widgets a window shows above its content: tooltips and the message
// bar now, dialogs, menus and the tour later. Each is an entry: a direct
// child of the window, kept stacked above every other child in the order
// the entries were added. The layer itself has no area, so the pointer
// reaches the content wherever no entry shows; an entry that only shows
// (a tooltip) lets it through as well.
//
// An entry's scope lookups continue at the widget it belongs to: its owner,
// or the window's content for an entry without one.
//
// Thread: the UI thread. One layer per window, attached to it.

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace qv {

class OverlayLayer : public QObject {
  Q_OBJECT
 public:
  // The layer of the window `widget` is in, created on first use.
  static OverlayLayer& of(QWidget* widget);

  QWidget* window() const;

  // Makes `entry` an entry of the layer, above the content and the entries
  // added before. `owner` (not owned) is the view it belongs to; null for
  // the window's content.
  void add(QWidget* entry, QWidget* owner = nullptr);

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
  void raiseEntries();

  struct Entry {
    QPointer<QWidget> widget;
    bool ownedByContent;
  };
  std::vector<Entry> entries_;
  QPointer<QWidget> content_;
};

}  // namespace qv
