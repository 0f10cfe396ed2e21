/*
 * Picks named text fields out of a JSON body, all or nothing: one field of another type discards
 * the whole answer.
 */
#include "reference/metadata/oembed_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace qv {

std::optional<OEmbedFields> oEmbedFields(const QByteArray& body, const QStringList& names) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  OEmbedFields fields;
  for (const QString& name : names) {
    // A missing key reads as undefined, so it still adds an empty entry and fields[i] keeps
    // matching names[i].
    const QJsonValue value = object.value(name);
    if (value.isString())
      fields.push_back(value.toString());
    else if (value.isNull() || value.isUndefined())
      fields.push_back(std::nullopt);
    else
      return std::nullopt;
  }
  return fields;
}

}  // namespace qv
