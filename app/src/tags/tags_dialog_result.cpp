/*
 * Merges added and removed tag keys into single tag lists and counts the lists that would grow
 * past the limit. The count runs the same merge as the edit, so an added name that a list already
 * holds under its key is no growth.
 */
#include "tags/tags_dialog_result.h"

#include "records/entity_limits.h"
#include "records/tag_colors.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace qv {

QString tagTooLongMessage() {
  return u"A tag can be "_s + QString::number(kSongTagLengthLimit) + u" characters at most."_s;
}

QStringList TagsDialogResult::applyTo(const QStringList& tags) const {
  if (added.isEmpty() && removed.isEmpty()) return tags;
  const QSet<QString> gone(removed.begin(), removed.end());
  QStringList kept;
  QSet<QString> keptKeys;
  for (const QString& tag : tags) {
    const QString key = tagColorKey(tag);
    if (gone.contains(key)) continue;
    kept.append(tag);
    keptKeys.insert(key);
  }
  for (const auto& [key, name] : added) {
    // A key both removed and added lost its old spelling above, so it comes back here at the end.
    if (keptKeys.contains(key)) continue;
    kept.append(name);
    keptKeys.insert(key);
  }
  return kept;
}

int tagLimitOverflow(const TagsDialogResult& result, const QList<QStringList>& tagLists) {
  int over = 0;
  for (const QStringList& tags : tagLists) {
    const qsizetype after = result.applyTo(tags).size();
    // With a limit of 20, a list of 20 gaining one ends at 21 and counts; a list of 22 losing one
    // and gaining one stays at 22 and does not.
    if (after > kSongTagCountLimit && after > tags.size()) ++over;
  }
  return over;
}

QString tagLimitMessage(int count) {
  const QString limit = QString::number(kSongTagCountLimit);
  if (count == 1) return u"1 song already has "_s + limit + u" tags."_s;
  return QString::number(count) + u" songs"_s + u" already have "_s + limit + u" tags."_s;
}

}  // namespace qv
