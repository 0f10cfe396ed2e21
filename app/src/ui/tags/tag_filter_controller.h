#pragma once

// The tag filter of a song list: the selected tag keys, the palette and the
// per-tag counts the menu shows, and whether the tag menu is open. The song
// list owns it, filters its songs by it and reports back what it shows; the
// button, menu, chips and dots of the search field read it.
//
// A tag is its key (tagColorKey); a key's name is the palette's display
// name, else the key; its colour the palette's stored colour, else its
// automatic colour.
//
// Thread: the UI thread. `changed` is emitted synchronously for toggles,
// clears and menu changes, and once on the next loop turn after `update`
// stored something new (the song list calls it while it lays out).

#include "records/band_tags.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

class FocusNode;

class TagFilterController : public QObject {
  Q_OBJECT
 public:
  explicit TagFilterController(QObject* parent = nullptr);
  ~TagFilterController() override;

  // The selected keys, oldest first; no key twice.
  const QStringList& selected() const { return selected_; }
  bool isSelected(const QString& key) const { return selected_.contains(key); }
  // The palette of the songs listed; BandTags::empty() at first.
  const std::shared_ptr<const BandTags>& band() const { return band_; }
  // Songs now shown per key; 0 for a key without entry.
  const QHash<QString, int>& counts() const { return counts_; }
  int countOf(const QString& key) const { return counts_.value(key); }
  bool menuOpen() const { return menuOpen_; }
  bool isDisposed() const { return disposed_; }
  // Bound to the menu's first row while the menu is open.
  FocusNode* firstItemFocus() const { return firstItemFocus_; }

  QString nameOf(const QString& key) const;
  int colorOf(const QString& key) const;
  // Every selected key is among the keys of `tags`; an empty selection
  // passes every song.
  bool passes(const QStringList& tags) const;

  // Removes `key` when selected, else appends it; notifies.
  void toggle(const QString& key);
  // Removes the newest key; nothing for an empty selection.
  void removeLast();
  // Empties the selection and notifies; nothing (no notification) when empty.
  void clear();
  // Stores a new palette and counts and notifies on the next turn; nothing
  // when `band` is the very same palette object and the counts are equal.
  void update(std::shared_ptr<const BandTags> band, QHash<QString, int> counts);

  // Opens the menu when its anchor (the tag button) is on screen; nothing
  // after dispose.
  void openMenu();
  // The menu reports opening and closing: records it and notifies; on
  // opening it gives the first row the focus on the next turn, while the
  // menu is still open. Nothing after dispose.
  void menuChanged(bool open);
  // The width the selection needs as named chips: per key its name in the
  // small body style at the text scale of `context`, rounded up, plus 36.
  qreal namedChipsWidth(QWidget* context) const;

  // The tag button that opens the menu; one at a time (the last wins).
  void setMenuAnchor(QWidget* anchor, std::function<void()> open);

  // Sets the disposed flag and lets go of the first-row focus; later
  // notifications, menu changes and openMenu do nothing.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  void notify();

  QStringList selected_;
  std::shared_ptr<const BandTags> band_;
  QHash<QString, int> counts_;
  FocusNode* firstItemFocus_;
  QPointer<QWidget> anchor_;
  std::function<void()> openAnchor_;
  bool menuOpen_ = false;
  bool disposed_ = false;
  bool notifyPending_ = false;
};

}  // namespace qv
