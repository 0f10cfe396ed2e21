#pragma once

// Shared by the settings tests: the library database with its real schema
// and the real preferences file, both in a fresh data directory, and a
// settings repository fake whose writes wait until the test lets them go.

#include "db/app_database.h"
#include "repositories/settings_repository.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv::test {

// A real settings table and a real preferences file.
class SettingsStoresTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<const SettingsRepository> settings() const { return settings_; }
  // The stored text of a setting, read past the controllers.
  std::optional<QString> storedSetting(const QString& key);
  void storeSetting(const QString& key, const QString& value);
  // Stores `value`, or deletes the row when there is none.
  void givenSetting(const QString& key, const std::optional<QString>& value);
  // The preferences file as it is on the disk; "<missing>" when absent.
  QByteArray preferencesFile() const;
  // Starts the preferences facility afresh over a file holding `content`,
  // or over no file.
  void restartPreferences(const std::optional<QByteArray>& content);

 private:
  TempDir dir_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<const SettingsRepository> settings_;
};

// Settings in memory whose writes each wait for release() and are recorded
// in call order as "key=value"; reads of the keys in failingReads fail,
// and so do writes while failWrites holds.
class GatedSettingsRepository final : public SettingsRepository {
 public:
  GatedSettingsRepository();

  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override;
  QCoro::Task<> setAll(SettingsMap entries) const override;

  // Lets every write issued so far finish, and later ones too unless
  // `keepGated`: then they wait for the next release.
  void release(bool keepGated = false);
  // Reads wait too while this holds (a slow table).
  void holdReads(bool hold) { holdReads_ = hold; }
  // Writes issued from now on fail (after their wait), or succeed again.
  void failWrites(bool fail = true) { failWrites_ = fail; }

  mutable SettingsMap values;
  mutable QStringList writes;    // issued writes, in call order
  mutable QStringList finished;  // completed writes, in completion order
  QStringList failingReads;

 private:
  QFuture<void> gate() const;

  mutable std::shared_ptr<QPromise<void>> gate_;
  bool holdReads_ = false;
  bool failWrites_ = false;
};

}  // namespace qv::test
