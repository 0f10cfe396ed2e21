/*
 * Turns one stored integer into the optional UTC time for cloud trash, asking the repository on
 * each call and keeping nothing between.
 */
#include "settings/trash_retention.h"

#include "db/migrations/before_open.h"

namespace qv {

QCoro::Task<std::optional<QDateTime>> cloudTrashMigrationCutoff(std::shared_ptr<const SettingsRepository> repository) {
  const std::optional<qint64> cutoff = co_await repository->getInt(QStringView(kCloudTrashCutoffKey).toString());
  if (!cutoff || *cutoff <= 0) co_return std::nullopt;
  co_return QDateTime::fromMSecsSinceEpoch(*cutoff, Qt::UTC);
}

}  // namespace qv
