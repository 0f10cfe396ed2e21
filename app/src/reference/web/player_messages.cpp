/*
 * Reads page messages defensively: whatever is not a JSON object of acceptable size, or not a
 * number, becomes nullopt.
 */
#include "reference/web/player_messages.h"

#include <QJsonDocument>

namespace qv {

std::optional<QJsonObject> parsePlayerMessage(const QString& text) {
  // Checked before conversion and parsing; counts UTF-16 units, and exactly 65536 still passes.
  if (text.size() > kPlayerMessageLimit) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

std::optional<double> numberField(const QJsonObject& message, QStringView key) {
  const QJsonValue value = message.value(key);
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

}  // namespace qv
