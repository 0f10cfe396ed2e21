/*
 * Builds the sync engine's configuration for one collection of a band, starting from the shared
 * band id and ledger key and adding merge rules by collection. Songs alone name a server-only
 * field, and notes alone do not purge erased documents.
 */
#include "sync/band_engines/band_collections.h"

namespace qv {

QString collectionName(BandCollection collection) {
  switch (collection) {
    case BandCollection::songs: return QStringLiteral("songs");
    case BandCollection::setlists: return QStringLiteral("setlists");
    case BandCollection::notes: return QStringLiteral("notes");
  }
  // A value outside the enum gives a null string, and a ledger key built from it would end at the
  // slash.
  return {};
}

QString sentWritesSettingsKey(const QString& bandId, const QString& collection) {
  return QStringLiteral("sync.sent_writes/") + bandId + QLatin1Char('/') + collection;
}

SyncEngineConfig bandCollectionConfig(BandCollection collection, const QString& bandId) {
  SyncEngineConfig config;
  config.bandId = bandId;
  config.sentWritesKey = sentWritesSettingsKey(bandId, collectionName(collection));
  switch (collection) {
    case BandCollection::songs:
      config.merge = songMergeConfig();
      config.serverOnlyFields = {QStringLiteral("artRev")};
      config.purgeErased = true;
      break;
    case BandCollection::setlists:
      config.merge = setlistMergeConfig();
      config.purgeErased = true;
      break;
    case BandCollection::notes:
      config.merge = noteMergeConfig();
      config.purgeErased = false;
      break;
  }
  return config;
}

}  // namespace qv
