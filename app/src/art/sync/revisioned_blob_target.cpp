/*
 * Builds the document path, field name, object naming and content type for the two kinds of blob.
 * Both builders check their ids first, so an id that could change the shape of a path raises
 * ArgumentError before a target exists.
 */
#include "art/sync/revisioned_blob_target.h"

#include "core/errors.h"

namespace qv {
namespace {

const QString& checkedId(const QString& id) {
  if (!isValidDocumentId(id)) throw ArgumentError(QStringLiteral("Not a valid document id"));
  return id;
}

}  // namespace

bool isValidDocumentId(const QString& id) {
  // Two dots are refused anywhere, so "a..b" fails too, while a single dot passes.
  if (id.isEmpty() || id.contains(u'/') || id.contains(u'\\') || id.contains(QStringLiteral(".."))) return false;
  for (const QChar c : id) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control) return false;
  }
  return true;
}

RevisionedBlobTarget RevisionedBlobTarget::songArtTarget(const QString& bandId, const QString& songId) {
  const QString band = checkedId(bandId);
  // The naming function captures these copies by value, so the target may outlive the caller's
  // strings.
  const QString song = checkedId(songId);
  return RevisionedBlobTarget{
      QStringLiteral("bands/%1/songs/%2").arg(band, song),
      QStringLiteral("artRev"),
      [band, song](qint64 revision) { return QStringLiteral("bands/%1/art/%2-%3.jpg").arg(band, song).arg(revision); },
      QStringLiteral("image/jpeg"),
  };
}

RevisionedBlobTarget RevisionedBlobTarget::bandLogoTarget(const QString& bandId) {
  const QString band = checkedId(bandId);
  return RevisionedBlobTarget{
      QStringLiteral("bands/%1").arg(band),
      QStringLiteral("logoRev"),
      [band](qint64 revision) { return QStringLiteral("bands/%1/logo-%2.png").arg(band).arg(revision); },
      QStringLiteral("image/png"),
  };
}

}  // namespace qv
