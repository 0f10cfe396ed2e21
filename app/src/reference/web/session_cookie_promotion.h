#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Session cookies rewritten as persistent ones: the JSON list to set
// ({"cookies":[...]}) and the names taken, in the order found.
struct SessionCookiePromotion {
  QByteArray parameters;
  QStringList names;
};

// From `cookiesJson` ({"cookies":[...]} with name, value, domain, path,
// secure, httpOnly, sameSite and session per cookie), the session cookies
// among `names`, each to expire at `expiresSeconds` since the epoch; none
// when nothing is taken or the text is not such a list.
std::optional<SessionCookiePromotion> buildSessionCookiePromotion(const QByteArray& cookiesJson,
                                                                  const QSet<QString>& names, qint64 expiresSeconds);

}  // namespace qv
