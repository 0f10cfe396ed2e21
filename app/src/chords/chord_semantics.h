#pragma once

// Chord qualities: every accepted written spelling ('m7', '-7', 'mi7', 'Δ7')
// maps to one of 31 canonical keys ("min7", "maj7", ...), and each key has
// its intervals above the root, its name in words and its preferred written
// spelling. Pure lookups over constant tables, built once on first use; any
// function may be called from any thread.

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace qv {

// The canonical key of a written quality, or nothing for an unknown
// spelling. Blanks around it, one pair of enclosing parentheses and the
// signs Δ ° ø ♯ ♭ and en or em dashes are accepted; a capital "M" alone or
// followed only by digits means major ('M7' is "maj7"), "m" means minor.
std::optional<QString> normalizeQuality(const QString& quality);

// The semitones above the root, root (0) first, in the table's order; nothing
// for an unknown quality. Accepts a key or any written spelling. The span
// points into constant storage and stays valid for the life of the process.
std::optional<std::span<const int>> intervalsFor(const QString& quality);

// The quality's name in words ("minor seventh"); nothing when unknown.
// Accepts a key or any written spelling.
std::optional<QString> qualityDisplayName(const QString& quality);

// The spelling to write the quality with ("m7"; empty for major); nothing when
// unknown. Accepts a key or any written spelling.
std::optional<QString> preferredQualitySpelling(const QString& quality);

// The 31 canonical keys in table order ("maj", "min", "7", ...).
const QStringList& canonicalQualities();

namespace detail {
// How many distinct written spellings the spelling table holds; for the
// table's own tests.
int distinctQualitySpellingCount();
}  // namespace detail

}  // namespace qv
