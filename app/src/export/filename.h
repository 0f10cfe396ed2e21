#pragma once

#include <QSet>
#include <QString>

namespace qv {

// File and folder names for what the application writes out. Pure; any
// thread; never fail.

// `name` made safe as one file name: < > : " / \ | ? * and the control
// characters U+0000 to U+001F become "_", white space is trimmed, the name is
// cut to at most 240 UTF-8 bytes at a code-point boundary (Linux allows 255
// per name; a counter and an extension must still fit), and trailing full
// stops and blanks go. Nothing left gives "Untitled", so ".." can never
// name the parent folder.
QString sanitizeFilename(const QString& name);

// The sanitised `base` with `extension` (with its full stop, or empty),
// with " (2)", " (3)", … before the extension until it differs, ignoring
// letter case, from every name in `used`. The caller adds the answer to
// `used` before asking for the next name.
QString uniqueFilename(const QString& base, const QSet<QString>& used,
                       const QString& extension = QStringLiteral(".cho"));

// uniqueFilename of a setlist's folder: no extension.
QString uniqueSetlistFolderName(const QString& setlistName, const QSet<QString>& used);

}  // namespace qv
