#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace qv {

// Longer page messages are ignored unread.
inline constexpr qsizetype kPlayerMessageLimit = 64 * 1024;

// The object a page posted as JSON text; none for anything else.
std::optional<QJsonObject> parsePlayerMessage(const QString& text);
// The field when it is a number; a wrong type reads as absent.
std::optional<double> numberField(const QJsonObject& message, QStringView key);

}  // namespace qv
