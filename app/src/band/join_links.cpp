/*
 * Reads join codes out of typed text or web links and builds the links and invitations that carry
 * them. extractJoinCode decides whether the text is an address and leaves links to
 * parseJoinLinkCode, which accepts only what isJoinLink recognises.
 */
#include "band/join_links.h"

#include "config/env_config.h"
#include "core/build_env.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace qv {
namespace {

QStringList pathSegments(const QUrl& address) {
  QString path = address.path();
  // Without this, splitting "/join/AB12" would put an empty segment before "join", and isJoinLink
  // would reject the link.
  if (path.startsWith(u'/')) path.remove(0, 1);
  if (path.isEmpty()) return {};
  return path.split(u'/');
}

}  // namespace

QString extractJoinCode(const QString& text) {
  const QString trimmed = text.trimmed();
  const QUrl address(trimmed);
  if (address.isValid() && !address.scheme().isEmpty() && !address.host().isEmpty()) {
    // A foreign address becomes empty text instead of being upper-cased and tried as a code.
    return parseJoinLinkCode(address).value_or(QString());
  }
  return trimmed.toUpper();
}

bool isJoinLink(const QUrl& address) {
  const EnvConfig& config = EnvConfig::addressesOf(buildEnv());
  const QString host = address.host().toLower();
  if (host.isEmpty()) return false;
  // Both sides are lower-cased for the host, but the path is compared exactly, so "/Join/AB12" is
  // refused.
  if (host != config.joinLinkPrimaryHost.toLower() && host != config.joinLinkSecondaryHost.toLower()) return false;
  const QStringList segments = pathSegments(address);
  return !segments.isEmpty() && segments.first() == u"join";
}

std::optional<QString> parseJoinLinkCode(const QUrl& address) {
  if (!isJoinLink(address)) return std::nullopt;
  const QStringList segments = pathSegments(address);
  QString candidate = segments.size() >= 2 ? segments[1].trimmed() : QString();
  // "/join/?code=ab12" has an empty second segment, so the query supplies the code and the result
  // is "AB12".
  if (candidate.isEmpty()) {
    candidate = QUrlQuery(address).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed();
  }
  if (candidate.isEmpty()) return std::nullopt;
  return candidate.toUpper();
}

QString bandJoinUrl(const QString& code) {
  return QStringLiteral("https://") + EnvConfig::addressesOf(buildEnv()).joinLinkPrimaryHost +
         QStringLiteral("/join/") + code;
}

QString bandInviteMessage(const QString& code, const QString& bandName) {
  return QStringLiteral("Join ") + bandName + QStringLiteral(" on Quorvella: ") + bandJoinUrl(code) +
         QStringLiteral(" - band code ") + code;
}

}  // namespace qv
