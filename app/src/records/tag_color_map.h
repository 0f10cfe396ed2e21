#pragma once

#include <QMap>
#include <QString>

namespace qv {

// A song's tag colours: tag key to colour index (1 to 99). Sorted by key in
// UTF-16 code units, the order of the stored JSON form.
using TagColorMap = QMap<QString, int>;

}  // namespace qv
