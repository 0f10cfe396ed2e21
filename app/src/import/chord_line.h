#pragma once

#include <QString>
#include <QStringView>

namespace qv {

// Chord lines of imported text. Pure; any thread.

// "N.C.", "NC" or "N/C" in any letter case: the mark for "no chord".
bool isNoChordToken(QStringView token);
// A likely chord ('Am7', 'F#m7b5') or a no-chord mark.
bool isChordOrNoChordToken(QStringView token);
// The trimmed line is non-empty and every token is a chord or no-chord mark:
// 'G  C  D', 'N.C. G'.
bool isChordLine(const QString& line);
// "[" chord-or-no-chord "]", at least two characters: "[G]", '[N.C.]'.
bool isBracketedChordToken(QStringView token);
// The trimmed line is non-empty and every token is a bracketed chord: '[G] [C]'.
bool isBracketedChordLine(QStringView line);
// Some bracket without inner brackets in the line is a bracketed chord:
// '[G]Walking' has one, '[Verse 1]' has none.
bool hasInlineChordBracket(const QString& line);

}  // namespace qv
