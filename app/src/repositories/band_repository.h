#pragma once

#include "core/stream.h"
#include "db/tables/bands_table.h"
#include "records/band.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// What a new band is made of; the id is a new UUID v4 unless one is given.
struct NewBand {
  QString bandCode{};
  QString name{};
  QString updatedBy{};
  std::optional<QString> id{};
};

// The one mapping each way between a Band and its row. Any thread.
Band bandFromRow(const BandData& row);
BandData bandToRow(const Band& band);

// The bands known on this device ("bands"). Bands take no part in entity
// sync: writes stamp at most the update time and user, from one
// wholeSecondNow per operation. UI thread; holds only its binding, and
// operations keep nothing of it once they suspend. Database errors reach
// the caller unchanged; an update of an unknown id writes and reports
// nothing.
class DriftBandRepository {
 public:
  explicit DriftBandRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  // The band with that id, live or deleted; absent when no row has it.
  QCoro::Task<std::optional<Band>> getById(QString id) const;
  // Every live band, newest update first, then by name, then by id: on
  // listen and after every write to the table. Reads the database itself.
  Stream<QList<Band>> watchAll() const;
  // Inserts the band, created and updated now, without a logo revision, no
  // local logo and not deleted, and gives back the row written as a record.
  // A stored id makes the database refuse the insert (its constraint error).
  QCoro::Task<Band> create(NewBand band) const;
  // Writes name, logo revision (NULL when none), band code and updated-by
  // from the record, updated now; creation, local logo and deleted stay as
  // stored. Gives the record with the new update time, matched or not.
  QCoro::Task<Band> update(Band band) const;
  // Clears the deleted flag whatever the row's state, stamping now and `userId`.
  QCoro::Task<> restore(QString bandId, QString userId) const;
  // Sets the local logo state; with `from`, only while the stored state
  // equals it (one conditional update, so two steps cannot both move on from
  // the same state; a mismatch is not reported). Stamps nothing.
  QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from = std::nullopt) const;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
