#pragma once

// The one place where text is made printable. Pure; any thread.

#include <QString>

namespace qv {

// `text` with typographic quotes, dashes, the minus sign and the ellipsis
// replaced by their ASCII forms, and no-break, figure, thin and narrow
// spaces and every control character (tab and line feed included) by a
// blank. Every other code point is kept, a lone surrogate too; a font of the
// sheet's style draws it later.
QString printableLatin1(const QString& text);

}  // namespace qv
