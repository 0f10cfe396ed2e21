#pragma once

// The repositories' one clock: wholeSecondNow of the core clock.
#include "core/clock.h"
#include "core/plain_value.h"

#include <QDateTime>
#include <QString>

namespace qv {

// A one-line text: every run of ASCII control characters (U+0000–U+001F,
// U+007F) becomes one blank, then surrounding white space is trimmed.
QString normalizeSingleLineText(const QString& text);

// The map's "updatedAt" milliseconds (a fraction truncated toward zero) as a
// UTC time; the Unix epoch when absent or null. Throws FormatError for a
// non-number and RangeError for a time outside the representable range.
QDateTime fieldsUpdatedAt(const ValueMap& fields);

}  // namespace qv
