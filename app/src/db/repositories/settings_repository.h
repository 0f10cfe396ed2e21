#pragma once

#include "db/repositories/database_binding.h"
#include "repository/settings_repository.h"

namespace qv {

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
