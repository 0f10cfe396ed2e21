#pragma once

#include <QString>
#include <QStringView>

namespace qv {

// Lyrics pages copied from the Genius site. Pure; any thread.

// One annotation link "[words](http(s)://<kGeniusHost>/...)": the whole link
// is [start, end), its words [textStart, textEnd).
struct AnnotationLink {
  qsizetype start = -1;
  qsizetype end = -1;
  qsizetype textStart = -1;
  qsizetype textEnd = -1;
  bool found() const { return start >= 0; }
};
// The first annotation link at or after `from`, as the link pattern would
// find it, in time linear in the text; not found() when there is none.
AnnotationLink findAnnotationLink(QStringView text, qsizetype from = 0);

// The page as ChordPro: links give their words, the site's phrases, embed
// counters and ticket lines go, '[Chorus]' style labels open sections (what
// stands before the first label is the page's title furniture and goes);
// a page without labels keeps every line. Every line ends with "\n".
QString convertGeniusToChordPro(const QString& text);

}  // namespace qv
