#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qv {

// Unbracketed section headings of imported text. Pure; any thread.

// The heading of a trimmed line that is a section word ("intro", "verse",
// "pre-chorus", "chorus", "bridge", ..., any letter case) ending as a word,
// followed by at most 16 of letters, digits, " ", ".", "(", ")", "-" and an
// optional final ":", which is left out: 'Pre-Chorus 2:' gives
// 'Pre-Chorus 2'; 'Chorusline' gives none.
std::optional<QString> plainSectionLabel(QStringView line);
// The ChordPro environment a label opens: "chorus" when it contains
// "chorus" (any case, so 'Pre-Chorus' too), else "bridge" when it contains
// "bridge", else "verse".
QString envNameForLabel(QStringView label);

}  // namespace qv
