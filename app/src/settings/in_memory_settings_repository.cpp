/*
 * Answers settings reads and writes from one in-memory map without awaiting anything, so a write
 * is visible to the next read. Batch writes go through the same map and leave keys they don't name
 * untouched.
 */
#include "settings/in_memory_settings_repository.h"

namespace qv {

InMemorySettingsRepository::InMemorySettingsRepository(SettingsMap values) : values_(std::move(values)) {}

QCoro::Task<std::optional<QString>> InMemorySettingsRepository::get(QString key) const {
  const QString* value = values_.get(key);
  co_return value ? std::optional<QString>(*value) : std::nullopt;
}

QCoro::Task<> InMemorySettingsRepository::set(QString key, QString value) const {
  values_.set(key, std::move(value));
  co_return;
}

QCoro::Task<SettingsMap> InMemorySettingsRepository::getMany(QStringList keys) const {
  SettingsMap found;
  for (const QString& key : keys) {
    // An absent key is left out, so the result can hold fewer entries than the list.
    if (const QString* value = values_.get(key)) found.set(key, *value);
  }
  co_return found;
}

QCoro::Task<> InMemorySettingsRepository::setAll(SettingsMap entries) const {
  for (const auto& [key, value] : entries) values_.set(key, value);
  co_return;
}

}  // namespace qv
