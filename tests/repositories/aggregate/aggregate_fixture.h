#pragma once

// The aggregate over the test library, and rows of every table written past
// the repositories.

#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"

#include <memory>

namespace qv::test {

class AggregateFixture : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  DriftRepositories& repos() { return *repositories_; }

  // A song of the band, stamped at `stamp` seconds by "author".
  void addSong(const QString& id, const QString& bandId, bool deleted = false, bool pending = false,
               qint64 stamp = 100);
  void addSetlist(const QString& id, const QString& bandId, const QString& entriesJson = QStringLiteral("[]"),
                  bool deleted = false, bool pending = false);
  void addNote(const QString& id, const QString& bandId, const QString& songId, const QString& memberId,
               bool deleted = false, bool pending = false);
  void addMembership(const QString& id, const QString& bandId, const QString& userId);
  void addPdfChart(const QString& songId);
  void addSongArt(const QString& songId, std::optional<qint64> syncedArtRev, bool pendingRemoval = false);
  void addLocalAudio(const QString& songId);
  // Makes every update of `table` fail with RAISE(ABORT, 'refused by test').
  void refuseUpdates(const QString& table);

  SqlValue column(const QString& table, const QString& id, const QString& name);
  qint64 changesSince(qint64 before);

 private:
  std::unique_ptr<DriftRepositories> repositories_;
};

}  // namespace qv::test
