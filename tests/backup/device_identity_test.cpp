/*
 * Checks how a device gets the id and name that label its cloud backups. The id is made once and
 * kept in the settings table. The name comes from the stored setting when a user chose it,
 * otherwise from the host name, and last from a generated form. The identities under test sit on
 * the fixture's database and on lambdas that read the fixture's members at call time, so a test
 * can change the host between calls and count the ids made.
 */
#include "backup/device_identity.h"
#include "fakes/library_fixture.h"
#include "records/local_identity.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class DeviceIdentityTest : public LibraryDatabaseTest {
 protected:
  // Each call builds a fresh identity over the current db(), so calling it after reopen() stands
  // for an app restart. The lambdas capture the fixture, which must outlive the identity.
  std::shared_ptr<SettingsDeviceIdentity> makeIdentity() {
    SettingsDeviceIdentity::Platform platform{
        .hostName = [this] { return host; },
        .newId = [this] { return u"id-"_s + QString::number(++ids); },
        .random = [] { return 0xab12; },
        .localIdentity = []() -> LocalIdentity& { return LocalIdentity::instance(); },
    };
    return std::make_shared<SettingsDeviceIdentity>(std::make_shared<DriftSettingsRepository>(db()), platform);
  }
  // Writes the row directly, without going through setName(), so a test can plant any stored form,
  // prefix included.
  void storeName(const QString& value) {
    exec(u"INSERT OR REPLACE INTO settings (key, value) VALUES ('cloud_backup_device_name', ?)"_s, {value});
  }

  std::optional<QString> host = u"studio"_s;
  int ids = 0;
};

TEST_F(DeviceIdentityTest, TheIdIsMadeOnceAndKeptAcrossRestarts) {
  // The system platform is used here only for the form of its ids: a lower-case version 4 UUID
  // without braces.
  SettingsDeviceIdentity::Platform real = SettingsDeviceIdentity::systemPlatform({});
  const QString uuid = real.newId();
  EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s)
                  .match(uuid)
                  .hasMatch())
      << uuid.toStdString();

  auto identity = makeIdentity();
  EXPECT_EQ(runTask(identity->id()), u"id-1"_s);
  EXPECT_EQ(runTask(identity->id()), u"id-1"_s);
  reopen();
  // A second id would be id-2, because the counter lives in the fixture and is not reset by
  // reopen().
  EXPECT_EQ(runTask(makeIdentity()->id()), u"id-1"_s);
  EXPECT_EQ(ids, 1);
  EXPECT_EQ(storedSetting(u"cloud_backup_device_id"_s), u"id-1"_s);
}

TEST_F(DeviceIdentityTest, HostNamesAreCleaned) {
  const struct {
    QString host;
    QString cleaned;
  } cases[] = {
      {u" Studio.LOCAL "_s, u"Studio"_s},
      {u"laptop.local"_s, u"laptop"_s},
      {QString(50, u'x'), QString(40, u'x')},
      {u"  "_s, QString()},
  };
  // Cleaning trims, drops a .local ending in either case and cuts at 40 characters; a blank name
  // becomes empty.
  for (const auto& c : cases) EXPECT_EQ(DeviceIdentity::cleanHostname(c.host), c.cleaned) << c.host.toStdString();
}

TEST_F(DeviceIdentityTest, MachineMadeNamesAreRecognised) {
  const struct {
    QString name;
    bool machineMade;
  } cases[] = {
      {u"Linux device (ab12)"_s, true},   {u"Windows device (ab12)"_s, true},
      {u"Device device (0000)"_s, true},  {u"iPhone"_s, true},
      {u"Linux device (AB12)"_s, false},  {u"Linux device (ab1)"_s, false},
      {u"Linux device (ab12) "_s, false}, {u"Studio"_s, false},
      {u"Beos device (ab12)"_s, false},
  };
  // The whole string has to match: a known platform word, then four lower-case hex digits in
  // brackets. One upper-case digit, a missing digit or a trailing space makes it an ordinary name.
  for (const auto& c : cases)
    EXPECT_EQ(DeviceIdentity::isMachineMintedName(c.name), c.machineMade) << c.name.toStdString();
}

TEST_F(DeviceIdentityTest, AStoredMachineMadeName_IsReplacedByTheHostName_ButAUserSetOneStays) {
  auto identity = makeIdentity();
  for (const QString& stored : {u"Linux device (ab12)"_s, u"Windows device (ab12)"_s}) {
    storeName(stored);
    EXPECT_EQ(runTask(identity->name()), u"studio"_s) << stored.toStdString();
    EXPECT_EQ(storedSetting(u"cloud_backup_device_name"_s), u"studio"_s);
  }
  storeName(u"Linux device (AB12)"_s);
  EXPECT_EQ(runTask(identity->name()), u"Linux device (AB12)"_s);
  // The prefix protects a name that would otherwise count as machine-made, and it is taken off
  // when the name is read.
  storeName(u"user-set:Linux device (ab12)"_s);
  EXPECT_EQ(runTask(identity->name()), u"Linux device (ab12)"_s);
  storeName(u"verified:iPhone"_s);
  EXPECT_EQ(runTask(identity->name()), u"iPhone"_s);
}

TEST_F(DeviceIdentityTest, WithoutAHostName_TheFallbackIsThisPlatformsMachineForm) {
  host.reset();
  EXPECT_EQ(runTask(makeIdentity()->name()), u"Linux device (ab12)"_s);
  // This host name itself has a machine-made form, so it is stored with the verified prefix;
  // without it the next read would take it for a generated name.
  host = u"iPhone"_s;
  storeName(QString());
  EXPECT_EQ(runTask(makeIdentity()->name()), u"iPhone"_s);
  EXPECT_EQ(storedSetting(u"cloud_backup_device_name"_s), u"verified:iPhone"_s);
}

TEST_F(DeviceIdentityTest, SetName_StoresATrimmedUserName_AndLabelsTheDevice) {
  auto identity = makeIdentity();
  // A blank name changes nothing: no row is written and the shared LocalIdentity gets no label.
  runTask(identity->setName(u"   "_s));
  EXPECT_EQ(storedSetting(u"cloud_backup_device_name"_s), std::nullopt);
  EXPECT_EQ(LocalIdentity::instance().updatedDevice(), std::nullopt);

  runTask(identity->setName(u"  Gig laptop "_s));
  EXPECT_EQ(storedSetting(u"cloud_backup_device_name"_s), u"user-set:Gig laptop"_s);
  EXPECT_EQ(runTask(identity->name()), u"Gig laptop"_s);
  // The label is the trimmed name without the prefix that the settings row carries.
  EXPECT_EQ(LocalIdentity::instance().updatedDevice(), u"Gig laptop"_s);
}

}  // namespace
