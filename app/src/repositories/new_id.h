#pragma once

#include <QString>

namespace qv {

// A new record id: a random UUID v4 in lower-case hex with hyphens and
// without braces. Any thread.
QString newRecordId();

}  // namespace qv
