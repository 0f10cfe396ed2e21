#pragma once

#include "repositories/settings_repository.h"

namespace qv {

// Settings held in a map in memory and never persisted: the store of the
// inert fallback controllers. Every operation completes at once; a write
// replaces an earlier value of its key.
//
// Thread: the UI thread.
class InMemorySettingsRepository final : public SettingsRepository {
 public:
  explicit InMemorySettingsRepository(SettingsMap values = {});

  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override;
  QCoro::Task<> setAll(SettingsMap entries) const override;

  // Every value held, in the order first written.
  const SettingsMap& values() const { return values_; }

 private:
  // Written through the const interface: the map is the store, not the object's state.
  mutable SettingsMap values_;
};

}  // namespace qv
