/*
 * Cleans one-line text and reads the update time from a cloud field map.
 */
#include "records/field_utils.h"

#include "core/ecma_regex.h"
#include "core/text.h"
#include "records/field_values.h"

namespace qv {

QString normalizeSingleLineText(const QString& text) {
  static thread_local const EcmaRegex asciiControlChars(QStringLiteral("[\\x00-\\x1F\\x7F]+"));
  // Replacing comes before trimming, so a trailing newline becomes a blank and is then removed.
  return trimUnicode(asciiControlChars.replaceAll(text, QStringLiteral(" ")));
}

QDateTime fieldsUpdatedAt(const ValueMap& fields) {
  return detail::optionalTimeField(fields, QStringLiteral("updatedAt"))
      .value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

}  // namespace qv
