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
class BandRepository {
 public:
  virtual ~BandRepository() = default;

  // The band with that id, live or deleted; absent when no row has it.
  virtual QCoro::Task<std::optional<Band>> getById(QString id) const = 0;
  // Every live band, newest update first, then by name, then by id: on
  // listen and after every write to the table. Reads the database itself.
  virtual Stream<QList<Band>> watchAll() const = 0;
  // Inserts the band, created and updated now, without a logo revision, no
  // local logo and not deleted, and gives back the row written as a record.
  // A stored id makes the database refuse the insert (its constraint error).
  virtual QCoro::Task<Band> create(NewBand band) const = 0;
  // Writes name, logo revision (NULL when none), band code and updated-by
  // from the record, updated now; creation, local logo and deleted stay as
  // stored. Gives the record with the new update time, matched or not.
  virtual QCoro::Task<Band> update(Band band) const = 0;
  // Clears the deleted flag whatever the row's state, stamping now and `userId`.
  virtual QCoro::Task<> restore(QString bandId, QString userId) const = 0;
  // Sets the local logo state; with `from`, only while the stored state
  // equals it (one conditional update, so two steps cannot both move on from
  // the same state; a mismatch is not reported). Stamps nothing.
  virtual QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value,
                                        std::optional<qint64> from = std::nullopt) const = 0;
};

// The library database's BandRepository.
class DriftBandRepository final : public BandRepository {
 public:
  explicit DriftBandRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  QCoro::Task<std::optional<Band>> getById(QString id) const override;
  Stream<QList<Band>> watchAll() const override;
  QCoro::Task<Band> create(NewBand band) const override;
  QCoro::Task<Band> update(Band band) const override;
  QCoro::Task<> restore(QString bandId, QString userId) const override;
  QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from = std::nullopt) const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
