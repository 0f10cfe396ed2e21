/*
 * Turns join links from this start's argument and from later starts into the one pending join
 * code.
 */
#include "main/platform/launch_join_links.h"

#include "band/join_links.h"
#include "band/pending_join_code.h"
#include "main/app_entry.h"

#include <QUrl>

namespace qv {

std::optional<QString> joinCodeOfLaunchLink(const QString& text) {
  const QString trimmed = text.trimmed();
  if (!isJoinLink(QUrl(trimmed))) return std::nullopt;
  const QString code = extractJoinCode(trimmed);
  // A join link that carries no code counts as none, so the pending code stays as it was.
  if (code.isEmpty()) return std::nullopt;
  return code;
}

void takeJoinLinks(const QvHostContext& host) {
  // With two or more arguments none of them is looked at.
  if (host.argc == 1 && host.argv && host.argv[0]) {
    if (const std::optional<QString> code = joinCodeOfLaunchLink(QString::fromUtf8(host.argv[0]))) {
      PendingJoinCode::instance().setValue(code);
    }
  }
  if (!host.launchLinks) return;
  host.launchLinks->setListener([](const QString& link) {
    if (const std::optional<QString> code = joinCodeOfLaunchLink(link)) PendingJoinCode::instance().setValue(code);
  });
}

}  // namespace qv
