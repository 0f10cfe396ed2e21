#pragma once

// The writes of the tags dialog and their undo. A song's tag list goes
// through the sync engine's local-edit step (merged field by field over the
// stored row); its tag colour map is written directly with setTagColors.
// Colours are band-wide: recolouring a tag rewrites every live song of the
// band that carries it.
//
// Thread: the UI thread. Each call's writes run in one transaction of the
// repositories; a failure rolls all of them back and reaches the caller.

#include "records/tag_color_map.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

class Repositories;
struct TagsDialogResult;

// One song's applied edit: the tag pair when the tags changed, the colour
// pair when the colours did; at least one of them.
struct TagChange {
  QString songId{};
  std::optional<QStringList> tagsBefore{};
  std::optional<QStringList> tagsAfter{};
  std::optional<TagColorMap> colorsBefore{};
  std::optional<TagColorMap> colorsAfter{};

  // `current` without the tags the edit added and with the tags it removed
  // back at their old places (or at the end); what others changed since
  // stays.
  QStringList restoreTags(const QStringList& current) const;
  // `current` with every key the edit changed set back (or removed when it
  // had none before); other keys keep their current colours.
  TagColorMap restoreColors(const TagColorMap& current) const;
};

// Applies `result` to the live songs of `bandId` whose ids are in `songIds`
// (others are ignored) and recolours every live song of the band carrying a
// recoloured tag. Gives one change per song changed, in the band's title
// order; an empty result reads and writes nothing. Throws
// InputLimitException with tagLimitMessage before writing when songs would
// pass 20 tags, and whatever the database or the local-edit step throws
// (nothing written then).
QCoro::Task<QList<TagChange>> applyTagEdits(const Repositories& repositories, QString bandId, TagsDialogResult result,
                                            QSet<QString> songIds);

// Reverts `changes` in list order in one transaction; songs gone or deleted
// since are skipped.
QCoro::Task<> undoTagEdits(const Repositories& repositories, QList<TagChange> changes);

// After the song editor saved song `songId`: adopts band colours for its
// tags that store none (with `adoptBandColors`), gives newly added tags
// (those `tagsBefore` lacks) the band's stored colour or else their
// `pending` one, and writes the map when it changed. Nothing for a song
// that is gone. Failures reach the caller.
QCoro::Task<> syncTagColorsAfterSave(const Repositories& repositories, QString bandId, bool adoptBandColors,
                                     TagColorMap pending, QStringList tagsBefore, QString songId);

}  // namespace qv
