#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// One run of text as printed on a page: its characters (untrimmed), the left
// edge of its box and the top edge of its box negated (page units; the
// negated value grows down the page).
struct PositionedToken {
  QString text;
  double x = 0;
  double y = 0;
  bool operator==(const PositionedToken&) const = default;
};

// The tokens laid out as text: each printed line one text line (tokens whose
// tops lie within 2.0 units of the line's first token, in the given order,
// never sorted), each token at its column, (x - left margin) / charWidth
// rounded, padded with spaces, or right after the text before it when that
// already reaches the column. Lines are joined by one "\n"; "" when no token
// holds visible text. A charWidth below 0.5 counts as 0.5, no column lies
// past 10,000 and the text ends before the line that would take it past
// kMaxPositionedTextLength, so that degenerate pages cannot blow the text up.
QString reconstructPositionedText(const QList<PositionedToken>& tokens, double charWidth);

// A hundred times the longest chart, yet small enough that thousands of
// padded lines on a hostile page cannot exhaust memory.
inline constexpr qsizetype kMaxPositionedTextLength = 1'000'000;

// Sorts `values` ascending and gives the element at index size / 2 (the
// upper middle for an even count); nothing for an empty list.
std::optional<double> median(std::vector<double>& values);

}  // namespace qv
