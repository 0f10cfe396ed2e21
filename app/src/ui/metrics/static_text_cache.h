#pragma once

// Short texts that many views paint again and again (tag names, detail
// parts, a row's title as it repaints), laid out once: drawing a laid-out
// QStaticText skips the text layout that QPainter::drawText makes at every
// call. One process-wide cache of at most 512 texts, emptied whole when it
// would grow past that.
//
// Thread: the UI thread (the cache is not locked).

#include <QFont>
#include <QStaticText>
#include <QString>

namespace qv {

// `text` as plain text, laid out on one line in `font`.
const QStaticText& staticTextFor(const QString& text, const QFont& font);

// Tests: the number of cached texts.
int staticTextCacheSizeForTesting();

}  // namespace qv
