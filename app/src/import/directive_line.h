#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qv {

// ChordPro directive lines as the import rules see them. Pure; any thread.

// The lower-cased name of a one-line directive: the line starts with "{"
// and ends with "}", and the text between, cut at its first ":" and trimmed,
// is non-empty and holds no brace. '{Title : x}' gives "title"; "{}" and
// '{a{b}' give none. Short names stay short ('{sot}' gives "sot"). The line
// is not trimmed here.
std::optional<QString> directiveNameOf(QStringView line);
// directiveNameOf(line) names a directive.
bool isChordProDirectiveLine(QStringView line);
// "sot", "start_of_tab", "sog" or "start_of_grid": a block copied verbatim.
bool isVerbatimSectionOpener(QStringView name);
// "eot", "end_of_tab", "eog" or "end_of_grid".
bool isVerbatimSectionCloser(QStringView name);

}  // namespace qv
