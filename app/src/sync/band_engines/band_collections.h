#pragma once

// What differs between a band's three synced collections: the table of
// per-collection engine configurations.

#include "sync/sync_engine.h"

#include <QSet>
#include <QString>

namespace qv {

enum class BandCollection { songs, setlists, notes };

// The collection's name in the band's documents and the ledger key:
// "songs", "setlists" or "notes".
QString collectionName(BandCollection collection);

// The settings key of a band collection's sent-writes ledger:
// "sync.sent_writes/" + band id + "/" + collection.
QString sentWritesSettingsKey(const QString& bandId, const QString& collection);

// The engine configuration of `collection` for `bandId`: merge fields,
// attribution, mergers and reconciliation, server-only fields, the ledger
// key and whether erasure markers purge. The hooks and onConflict are left
// for the caller.
SyncEngineConfig bandCollectionConfig(BandCollection collection, const QString& bandId);

}  // namespace qv
