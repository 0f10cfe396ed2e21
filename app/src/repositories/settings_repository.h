#pragma once

#include "core/ordered_map.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Settings keyed by text, in the order they were asked for or are written.
using SettingsMap = OrderedMap<QString, QString>;

// The user settings: text values by key, with integer and "true"/"false"
// forms. Each key belongs to the code that uses it. The one implementation
// over the database is DriftSettingsRepository, below; services and purge
// receipts take the interface so that tests can hand them a fake.
//
// UI thread. Every operation is asynchronous and keeps nothing of the
// repository object once it has suspended, so a repository may be a
// temporary; what it writes to must outlive the task. Database errors reach
// the caller unchanged; an unreadable stored value never fails a read.
class SettingsRepository {
 public:
  virtual ~SettingsRepository() = default;

  // The stored value; absent when the key has no row.
  virtual QCoro::Task<std::optional<QString>> get(QString key) const = 0;
  // Inserts the key, or replaces its value; one row per key.
  virtual QCoro::Task<> set(QString key, QString value) const = 0;
  // The stored values of `keys` read in one query, in the order of `keys`;
  // a key without a row has no entry.
  virtual QCoro::Task<SettingsMap> getMany(QStringList keys) const = 0;
  // Writes every entry in map order inside one transaction: all or none.
  virtual QCoro::Task<> setAll(SettingsMap entries) const = 0;

  // The value as a decimal integer ("12", with optional sign and blanks);
  // absent without a row or for any other text ("12.5", "abc").
  QCoro::Task<std::optional<qint64>> getInt(QString key) const;
  // Stores the decimal text: 42 as "42".
  QCoro::Task<> setInt(QString key, qint64 value) const;
  // True for exactly "true", false for exactly "false", else absent.
  QCoro::Task<std::optional<bool>> getBool(QString key) const;
  // Stores "true" or "false".
  QCoro::Task<> setBool(QString key, bool value) const;
};

// The settings table ("settings", one row per key) behind SettingsRepository.
// Every write of a single key is one insert-or-update on the key; setAll
// groups its writes in a transaction of its own, a savepoint of the running
// transaction when the repository is bound to one. UI thread; holds only its
// binding (see SettingsRepository for the lifetime rules).
class DriftSettingsRepository final : public SettingsRepository {
 public:
  explicit DriftSettingsRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  const DatabaseBinding& binding() const { return binding_; }

  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override;
  QCoro::Task<> setAll(SettingsMap entries) const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
