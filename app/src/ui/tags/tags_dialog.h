#pragma once

// The tags dialog: every tag of the band with its state across the songs
// being tagged (on all, on some, on none), an entry field that adds a tag or
// finds one, and each tag's colour from the palette. It writes nothing:
// Save gives a TagsDialogResult of the changes (applyTagEdits or the song
// editor applies it); Cancel, Esc and a click outside give none. It holds
// the tag limits: 40 characters per tag, 20 tags per song.
//
// Thread: the UI thread. Tag names come from other members and files: they
// are shown as plain text everywhere here.

#include "core/ordered_map.h"
#include "core/stream.h"
#include "records/band_tags.h"
#include "records/tag_color_map.h"
#include "tags/tags_dialog_result.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace qv {

// A tag's state over the dialog's songs, in this order.
enum class TagState { off, mixed, on };

struct TagsDialogInputs {
  // The band's palette at opening.
  std::shared_ptr<const BandTags> bandTags = BandTags::empty();
  // One tag list per song being tagged.
  QList<QStringList> songTags{};
  // The band's live summaries: each emission replaces the palette.
  std::optional<Stream<QList<SongSummary>>> library{};
  // Colours not stored yet, by key (the song editor's since its last save).
  TagColorMap pending{};
};

namespace tags_dialog_detail {
class TagChip;
class TagChipFlow;
class TagColorDotButton;
}  // namespace tags_dialog_detail

// The dialog's content and state. `onSave` gets the result once Save
// passed the limits.
class TagsDialogBody : public QWidget {
  Q_OBJECT
 public:
  TagsDialogBody(TagsDialogInputs inputs, std::function<void(TagsDialogResult)> onSave, QWidget* parent = nullptr);
  ~TagsDialogBody() override;

  QLineEdit* field() const { return field_; }
  // The dot before the field ("tags-field-dot").
  QWidget* fieldDot() const;
  // The error under the field; none while hidden.
  std::optional<QString> error() const;

  // Every key listed, sorted; the visible ones in that order.
  const QStringList& keys() const { return keys_; }
  QStringList visibleKeys() const;
  QString nameOf(const QString& key) const { return names_.value(key); }
  TagState stateOf(const QString& key) const;
  int baseColorOf(const QString& key) const;
  int shownColorOf(const QString& key) const;
  // The chip of `key` ("tag-chip-" + key) while it is visible, else null;
  // its dot button is "tag-chip-dot".
  QWidget* chip(const QString& key) const;

  // Save: commits the field's text (switching a known tag on), then closes
  // with the changes unless a limit refuses; the refusal shows as the error.
  void save();
  // Opens the palette of `key` under `anchor`; nothing when the anchor is
  // not on screen.
  void openPalette(const QString& key, QWidget* anchor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class tags_dialog_detail::TagChip;

  void takePalette(const std::shared_ptr<const BandTags>& band);
  bool commit(const QString& text, bool ensureOn);
  void toggle(const QString& key);
  void activateChip(const QString& key);
  void typed(const QString& text);
  void setError(std::optional<QString> text);
  void refresh();
  void refreshFieldDot();
  bool handleChipKey(tags_dialog_detail::TagChip* chip, QKeyEvent* event);
  bool moveVertically(QWidget* from, bool down);

  TagsDialogInputs inputs_;
  std::function<void(TagsDialogResult)> onSave_;
  std::shared_ptr<const BandTags> band_;
  QHash<QString, QString> names_;
  QStringList keys_;
  QHash<QString, TagState> initial_;
  OrderedMap<QString, TagState> edited_;
  QHash<QString, int> chosen_;
  QHash<QString, tags_dialog_detail::TagChip*> chips_;
  QLineEdit* field_;
  tags_dialog_detail::TagColorDotButton* fieldDot_;
  QLabel* error_;
  tags_dialog_detail::TagChipFlow* flow_;
  bool clearingField_ = false;
};

// Opens the dialog as a modal route: "Tags" for one song, "Tag <n> songs"
// for more; Cancel (Esc) and Save (Ctrl+Enter, so that Enter stays with the
// field). Completes with the result on Save, or none.
QCoro::Task<std::optional<TagsDialogResult>> showTagsDialog(QWidget* context, TagsDialogInputs inputs);

// The dialog's title for `songCount` songs.
QString tagsDialogTitle(qsizetype songCount);

}  // namespace qv
