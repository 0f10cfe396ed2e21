#pragma once

// What the tags dialog decided, as changes only, and the tag limits that
// the dialog and the writes both hold: at most 20 tags per song and 40
// UTF-16 code units per tag. Tags are matched by key (tagColorKey); the
// stored and shown spelling is kept.
//
// Pure values; any thread.

#include "core/ordered_map.h"
#include "records/tag_color_map.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// The refusal of a tag over 40 characters.
QString tagTooLongMessage();

struct TagsDialogResult {
  // Switched on: key to the display name to store, in the order changed.
  OrderedMap<QString, QString> added{};
  // Switched off, in the order changed; no key twice.
  QStringList removed{};
  // Chosen colours that differ from each tag's base colour.
  TagColorMap colors{};

  bool isEmpty() const { return added.isEmpty() && removed.isEmpty() && colors.isEmpty(); }

  // One song's tags after the result: without added and removed keys the
  // same list; else the tags whose key was not removed, in order and as
  // spelled, then each added name whose key none of those has.
  QStringList applyTo(const QStringList& tags) const;
};

// How many of `tagLists` the result pushes above 20 tags: lists that grow
// and end with more than 20. A list already above 20 that does not grow is
// not counted.
int tagLimitOverflow(const TagsDialogResult& result, const QList<QStringList>& tagLists);

// "1 song already has 20 tags." for 1; else "<n> songs already have 20
// tags.".
QString tagLimitMessage(int count);

}  // namespace qv
