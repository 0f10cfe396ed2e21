#pragma once

#include "records/setlist.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// The JSON text forms of the list columns (a song's tags, a setlist's
// entries), compact and in list order. Stateless; any thread.
class JsonCodec {
 public:
  // Throws FormatError unless the text is a JSON array of texts (damaged data).
  static QStringList decodeTags(const QString& text);
  static QString encodeTags(const QStringList& tags);

  // Throws FormatError unless the text is a JSON array of well-formed entries.
  static QList<SetlistEntry> decodeEntries(const QString& text);
  static QString encodeEntries(const QList<SetlistEntry>& entries);

  // The entries text with each object's "songId" found in `newIdOf` replaced,
  // every other element and member kept as it was. Gives the text itself when
  // the map is empty, when the text is no JSON array, or when nothing
  // matched. Throws FormatError on text that is not JSON (map not empty).
  static QString remapEntrySongIds(const QString& entriesText, const QHash<QString, QString>& newIdOf);
};

}  // namespace qv
