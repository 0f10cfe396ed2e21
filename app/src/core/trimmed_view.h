#pragma once

#include <QStringView>

namespace qv {

// The text without leading and trailing Unicode white space and U+FEFF (what
// trimUnicode removes), as a view into the same characters: no copy. The
// view lives as long as the text it looks into.
QStringView trimmedView(QStringView text);

}  // namespace qv
