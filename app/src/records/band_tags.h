#pragma once

#include "records/song.h"
#include "records/tag_color_map.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv {

class BandTags;

// One song's tags as shown: sorted by tag key, each with its colour. Fixed
// once made.
class SongTagDisplay {
 public:
  // The display of a song without tags.
  static const SongTagDisplay& empty();

  // `tags` sorted by key (equal keys in no fixed order) with their colours
  // from `palette`; the empty display for no tags.
  static SongTagDisplay of(const QStringList& tags, const BandTags& palette);

  // The same tags coloured from another palette.
  SongTagDisplay withColors(const BandTags& palette) const;

  const QStringList& tags() const { return tags_; }
  const QList<int>& colors() const { return colors_; }
  bool isEmpty() const { return tags_.isEmpty(); }

 private:
  SongTagDisplay() = default;
  QStringList tags_;
  QList<int> colors_;
};

// A band's tag palette derived from its songs: one display spelling and one
// colour per tag key. Immutable but for a colour cache filled as colours are
// asked for, so one palette belongs to one thread (the UI loop). Shared by
// pointer; BandTags::empty() is one palette for every caller.
class BandTags {
 public:
  // The shared palette with no tags.
  static std::shared_ptr<const BandTags> empty();

  // The palette of a band's songs: each key's most used spelling (trimmed; a
  // tie goes to the spelling that sorts first) and the colour most of its
  // songs store (a tie goes to the lowest index), else its automatic colour.
  // empty() when no song has a usable tag.
  static std::shared_ptr<const BandTags> of(const QList<SongSummary>& summaries);

  // Every key in use, sorted by UTF-16 code units.
  const QStringList& keys() const { return keys_; }
  // The display spelling of a key; absent when unknown.
  std::optional<QString> nameOf(const QString& key) const;
  // The colour of a tag as written: its key's stored or automatic colour,
  // remembered per spelling.
  int colorOf(const QString& tag) const;
  // The key's stored colour, else its automatic colour.
  int colorOfKey(const QString& key) const;
  // colorOf each tag, in order.
  QList<int> colorsOf(const QStringList& tags) const;
  // The colour the band's songs chose for a key; absent when none did.
  std::optional<int> storedColorOf(const QString& key) const;
  // A song's display; the empty display for a song this palette lacks.
  // Valid as long as the palette.
  const SongTagDisplay& displayFor(const QString& songId) const;

 private:
  BandTags() = default;

  QStringList keys_;
  QHash<QString, QString> names_;
  QHash<QString, int> storedColors_;
  mutable QHash<QString, int> colorCache_;
  QHash<QString, SongTagDisplay> displays_;
};

// A song's new colour map after its tags changed: for each new tag's key the
// `chosen` colour, else its current colour, else, for a key in `addedKeys`,
// the palette's stored colour or else the `pending` one. Keys without a
// colour, and tags no longer on the song, are left out.
TagColorMap rebuiltTagColors(const QSet<QString>& addedKeys, const BandTags& palette, const TagColorMap& current,
                             const QStringList& newTags, const TagColorMap& chosen = {},
                             const TagColorMap& pending = {});

}  // namespace qv
