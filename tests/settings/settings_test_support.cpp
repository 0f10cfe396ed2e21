/*
 * Sets up and takes down the real stores for the settings tests, and implements the gated
 * repository fake. The fixture points the data directory at a temporary folder, opens the
 * database, puts the repository on top and configures the preferences in the same folder. In the
 * fake, writes and held reads wait on one shared promise, the gate, which release() finishes and
 * may replace.
 */
#include "settings_test_support.h"

#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "repositories/settings_repository.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QHash>

namespace qv::test {

namespace {

QString dataFolder(const TempDir& dir) { return dir.file(QStringLiteral("data")); }

}  // namespace

void SettingsStoresTest::SetUp() {
  const QString data = dataFolder(dir_);
  // Set before the database is opened, since connect() is given no path. The folder name is
  // captured by value because the provider is called after this scope may have ended.
  dataDirectoryProviders().environmentProvider = [data] {
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), data}};
  };
  database_ = std::shared_ptr<AppDatabase>(AppDatabase::connect(quorvellaSchema()));
  settings_ = std::make_shared<DriftSettingsRepository>(*database_);
  runTask(configureSharedPreferencesStorage(data));
}

void SettingsStoresTest::TearDown() {
  // The repository works on the database, so this reference goes first; the close is then waited
  // for before the database itself is let go.
  settings_.reset();
  runTask(database_->close());
  database_.reset();
}

std::optional<QString> SettingsStoresTest::storedSetting(const QString& key) { return runTask(settings_->get(key)); }

void SettingsStoresTest::storeSetting(const QString& key, const QString& value) { runTask(settings_->set(key, value)); }

void SettingsStoresTest::givenSetting(const QString& key, const std::optional<QString>& value) {
  if (value) {
    storeSetting(key, *value);
  } else {
    runTask(database_->customStatement(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key},
                                       {QStringLiteral("settings")}));
  }
}

QByteArray SettingsStoresTest::preferencesFile() const {
  QFile file(dataFolder(dir_) + QStringLiteral("/shared_preferences.json"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void SettingsStoresTest::restartPreferences(const std::optional<QByteArray>& content) {
  // The loaded values are dropped first, then the file is replaced, and only then is the storage
  // configured again. Without the reset, later reads could be answered from the values already in
  // memory.
  resetSharedPreferencesForTesting();
  const QString file = QStringLiteral("data/shared_preferences.json");
  QFile::remove(dir_.file(file));
  if (content) dir_.write(file, *content);
  runTask(configureSharedPreferencesStorage(dataFolder(dir_)));
}

GatedSettingsRepository::GatedSettingsRepository() : gate_(std::make_shared<QPromise<void>>()) { gate_->start(); }

QFuture<void> GatedSettingsRepository::gate() const { return gate_->future(); }

void GatedSettingsRepository::release(bool keepGated) {
  // Finishing lets go everything that waits on the present gate. With `keepGated` a new unfinished
  // promise takes its place for later writes; otherwise the finished one stays and later waits
  // pass through it.
  gate_->finish();
  if (keepGated) {
    gate_ = std::make_shared<QPromise<void>>();
    gate_->start();
  }
}

QCoro::Task<std::optional<QString>> GatedSettingsRepository::get(QString key) const {
  if (holdReads_) co_await gate();
  // Checked after the wait, so a held read that is to fail does so only once the gate opens.
  if (failingReads.contains(key)) throw StateError(QStringLiteral("read refused: ") + key);
  const QString* value = values.get(key);
  co_return value ? std::optional<QString>(*value) : std::nullopt;
}

QCoro::Task<> GatedSettingsRepository::set(QString key, QString value) const {
  const QString entry = key + u'=' + value;
  writes << entry;
  // The outcome is fixed here, before the wait, so a later failWrites() changes only writes issued
  // after it. A refused write stays in `writes` but reaches neither `values` nor `finished`.
  const bool fail = failWrites_;
  co_await gate();
  if (fail) throw StateError(QStringLiteral("write refused: ") + entry);
  values.set(key, value);
  finished << entry;
}

// Neither waits at the gate nor looks at failingReads; absent keys are simply left out of the
// result.
QCoro::Task<SettingsMap> GatedSettingsRepository::getMany(QStringList keys) const {
  SettingsMap found;
  for (const QString& key : keys) {
    if (const QString* value = values.get(key)) found.set(key, *value);
  }
  co_return found;
}

QCoro::Task<> GatedSettingsRepository::setAll(SettingsMap entries) const {
  // Entries are written one after another, so a refused one ends the loop with the earlier ones
  // already stored.
  for (const auto& [key, value] : entries) co_await set(key, value);
}

}  // namespace qv::test
