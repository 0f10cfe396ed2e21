/*
 * Layers integer and boolean settings over the text ones: setters write text, getters parse it
 * back.
 */
#include "repository/settings_repository.h"

#include "core/text.h"

namespace qv {

QCoro::Task<std::optional<qint64>> SettingsRepository::getInt(QString key) const {
  const std::optional<QString> text = co_await get(std::move(key));
  if (!text) co_return std::nullopt;
  co_return parseStrictInt(*text);
}

// Not a coroutine: the text is built during the call and the task of set is handed back.
QCoro::Task<> SettingsRepository::setInt(QString key, qint64 value) const {
  return set(std::move(key), QString::number(value));
}

QCoro::Task<std::optional<bool>> SettingsRepository::getBool(QString key) const {
  const std::optional<QString> text = co_await get(std::move(key));
  if (text == QStringLiteral("true")) co_return true;
  if (text == QStringLiteral("false")) co_return false;
  // Absent text and other spellings, such as "True", give the same empty result.
  co_return std::nullopt;
}

QCoro::Task<> SettingsRepository::setBool(QString key, bool value) const {
  return set(std::move(key), value ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace qv
