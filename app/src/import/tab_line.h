#pragma once

#include <QStringList>
#include <QStringView>

namespace qv {

// Tablature lines of imported text. Pure; any thread.

// The trimmed line is one string of a tab staff ('e|---0---|': a string
// name, "|", fret and technique marks) with at least three "-": 'e|0|' is not.
bool isTabLine(QStringView line);
// At least four consecutive lines are all tab lines (a staff without a fence).
bool hasBareTabBlock(const QStringList& lines);

}  // namespace qv
