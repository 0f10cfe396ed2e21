#pragma once

#include <QString>
#include <functional>

namespace qv {

// Where one revisioned blob lives: the guarding document (path under the
// database's documents root) whose integer field names the current
// revision, the storage object of each revision, and the content type of an
// upload. The field holds nothing (never published), n > 0 (object n is
// current) or -n (removed; n was the last). Object names are built from
// magnitudes only.
struct RevisionedBlobTarget {
  QString documentPath;
  QString revisionField;
  std::function<QString(qint64 revision)> objectNameOf;
  QString contentType;

  // "bands/<band>/songs/<song>", field "artRev", objects
  // "bands/<band>/art/<song>-<n>.jpg", "image/jpeg".
  static RevisionedBlobTarget songArtTarget(const QString& bandId, const QString& songId);
  // "bands/<band>", field "logoRev", objects "bands/<band>/logo-<n>.png",
  // "image/png".
  static RevisionedBlobTarget bandLogoTarget(const QString& bandId);
};

// Whether `id` may name a document and become part of an object or file
// name: not empty and free of "/", "\", "..", NUL and control characters.
// Ids come from other members' documents, so a crafted one must not reach
// another object.
bool isValidDocumentId(const QString& id);

}  // namespace qv
