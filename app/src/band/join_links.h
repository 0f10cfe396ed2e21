#pragma once

// Join codes as the user types or pastes them, the join links of the
// maker's two web hosts ("/join/<code>" or "/join?code=<code>") and the
// invitation text. Pure; any thread.

#include <QString>
#include <optional>

class QUrl;

namespace qv {

// The code to try, upper-cased, from a typed code or a join link; the empty
// text for a web address (scheme and host) that is not a join link. A text
// with a scheme but no host ("mailto:…") counts as a typed code.
QString extractJoinCode(const QString& text);

// Whether `address` is on a join-link host (any letter case) and its first
// path segment is exactly "join".
bool isJoinLink(const QUrl& address);

// The upper-cased code of a join link: its second path segment, else its
// "code" query parameter, both trimmed; none for anything else.
std::optional<QString> parseJoinLinkCode(const QUrl& address);

// "https://" + the primary join-link host + "/join/" + code, unchanged.
QString bandJoinUrl(const QString& code);

// "Join <band> on Quorvella: <join link> - band code <code>".
QString bandInviteMessage(const QString& code, const QString& bandName);

}  // namespace qv
