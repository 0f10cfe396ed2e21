#pragma once

#include "core/text.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qv {

// Text helpers that every import rule shares. Pure; any thread.

// The lines of an imported text: "\r\n" and then a lone "\r" turned into
// "\n", split at "\n" (an empty text is one empty line; a final "\n" leaves
// an empty last line).
QStringList importLines(const QString& text);

// trimUnicode(text), sharing the text itself when there is nothing to trim:
// the line tests trim every line they look at, most of which need no trim.
QString trimShared(const QString& text);

// The pieces of `text` between runs of white space. A leading or trailing
// run gives an empty first or last piece; an empty text is one empty piece.
QList<QStringView> splitAtSpaceRuns(QStringView text);

// The tokens of a line: the pieces of the trimmed line.
QList<QStringView> lineTokens(QStringView line);

// One match of the bracket token "\[([^\]]+)\]": the whole match is
// [start, end), its text between the brackets.
struct BracketToken {
  qsizetype start = 0;
  qsizetype end = 0;
};

// The successive matches of "\[([^\]]+)\]" in `text`, as a global search
// finds them, in time linear in the text (the pattern itself would retry at
// every "[" of a long run).
QList<BracketToken> bracketTokens(QStringView text);

}  // namespace qv
