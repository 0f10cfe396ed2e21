// The credential-vault channel over the in-memory store.
#include "auth_persistence_channel.h"

#include "vault/in_memory_credential_store.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// File times count 100-nanosecond steps, so a day is 86,400 s times 10,000,000, which makes
// 864,000,000,000.
constexpr std::int64_t kDay = 864000000000LL;
// 2024 as a file time.
constexpr std::int64_t kNow = 133500000000000000LL;
// Begins with the projectId that prepareArgs sends, "proj". The two must change together, or the
// planted entries no longer belong to the project the channel works on.
const QString kPrefix = u"proj.firebase.auth/"_s;

// Store and channel read the same fixed clock, so an entry planted at kNow - 31 * kDay is exactly
// 31 days old however long the test takes. The channel works on store_ itself, which lets a test
// plant entries behind its back and look at what it left. That is also why store_ is declared
// first: it is built before channel_ and destroyed after it.
class VaultChannel : public ::testing::Test {
 protected:
  vault::InMemoryCredentialStore store_{[] { return kNow; }};
  host::AuthPersistenceChannel channel_{store_, [] { return kNow; }};

  // The current app is app-a, which is also the one retained name unless a test passes others.
  // `days` is a QVariant so that a test can send a double or a string in place of the integer.
  static QVariantMap prepareArgs(QVariant days, QVariantList retained = {u"app-a"_s}) {
    return {{u"projectId"_s, u"proj"_s},
            {u"appName"_s, u"app-a"_s},
            {u"retainedAppNames"_s, retained},
            {u"purgeAfterDays"_s, days}};
  }
  // EXPECT rather than ASSERT, since this returns a value. An error reply fails the test with its
  // message and then reads as whatever toMap makes of its value, so the checks after it still run.
  QVariantMap value(const ChannelReply& reply) {
    EXPECT_EQ(reply.kind, ChannelReply::Kind::Value) << reply.message.toStdString();
    return reply.value.toMap();
  }
  QVariantMap prepare(QVariant days) { return value(channel_.handle(u"prepare"_s, prepareArgs(days))); }
  QVariantMap checkpoint() { return value(channel_.handle(u"checkpoint"_s, {})); }
};

// The age limit is 30 days, so app-old at 31 is past it and app-young at 29 is not. The 400-day
// entries test the names instead: app-a and its continuation app-a[1] are retained, while app-ax
// merely begins with the same letters and must go.
TEST_F(VaultChannel, PurgesOtherFoldersEntriesPastTheAgeAndKeepsRetainedOnes) {
  store_.plant(kPrefix + u"app-old"_s, kNow - 31 * kDay, 10);
  store_.plant(kPrefix + u"app-young"_s, kNow - 29 * kDay, 10);
  store_.plant(kPrefix + u"app-a"_s, kNow - 400 * kDay, 10);
  store_.plant(kPrefix + u"app-a[1]"_s, kNow - 400 * kDay, 10);
  store_.plant(kPrefix + u"app-ax"_s, kNow - 400 * kDay, 10);
  store_.plant(kPrefix + u"app-stuck"_s, kNow - 400 * kDay, 10);
  store_.failRemovalOf(kPrefix + u"app-stuck"_s);

  const QVariantMap result = prepare(30);
  // Counts what was really deleted, app-old and app-ax. app-stuck was due as well, but its removal
  // failed, so it is neither counted nor reported as an error.
  EXPECT_EQ(result.value(u"purgedEntries"_s), QVariant(2));
  EXPECT_EQ(result.value(u"succeeded"_s), QVariant(true));
  // The current key's two entries, app-a and app-a[1], at 10 bytes each.
  EXPECT_EQ(result.value(u"blobSize"_s).value<qint64>(), 20);
  EXPECT_FALSE(result.contains(u"win32Error"_s));
  const auto left = store_.enumerate(kPrefix).entries;
  QStringList names;
  for (const auto& e : left) names << e.target.mid(kPrefix.size());
  names.sort();
  EXPECT_EQ(names, (QStringList{u"app-a"_s, u"app-a[1]"_s, u"app-stuck"_s, u"app-young"_s}));
}

TEST_F(VaultChannel, RefusesBadArgumentsWithTheirMessages) {
  const QString longMessage =
      u"prepare requires projectId and appName strings, a retainedAppNames list and a purgeAfterDays integer."_s;
  // A copy with the key taken out altogether, which is a different input from a key holding the
  // wrong type.
  auto missing = prepareArgs(30);
  missing.remove(u"purgeAfterDays"_s);
  // The type is checked apart from the range: 30.0 and "30" get the long message although their
  // value would do, while 0 and -5 are integers and get the message about the sign.
  const std::pair<QVariant, QString> cases[] = {
      {prepareArgs(0), u"purgeAfterDays must be positive."_s},
      {prepareArgs(-5), u"purgeAfterDays must be positive."_s},
      {prepareArgs(30.0), longMessage},
      {prepareArgs(u"30"_s), longMessage},
      {missing, longMessage},
      {QVariantList{}, u"prepare requires a map."_s},
      {prepareArgs(30, {u"app-a"_s, 7}), u"retainedAppNames must contain only strings."_s},
  };
  for (const auto& [arguments, message] : cases) {
    const ChannelReply reply = channel_.handle(u"prepare"_s, arguments);
    EXPECT_EQ(reply.kind, ChannelReply::Kind::Error);
    EXPECT_EQ(reply.code, u"invalid-arguments"_s);
    EXPECT_EQ(reply.message, message);
    EXPECT_TRUE(reply.details.isNull());
  }
  // None of them set the current key: only "[" names would match.
  store_.plant(u"[x"_s, kNow, 4);
  // The current key is still empty, so "[x" passes for one of its continuations. Had a refused
  // call set proj.firebase.auth/app-a as the key, nothing would match and this would be false.
  EXPECT_EQ(checkpoint().value(u"succeeded"_s), QVariant(true));
}

TEST_F(VaultChannel, CheckpointReportsTheCurrentKeysEntries) {
  store_.plant(kPrefix + u"app-b"_s, kNow, 5);
  // app-b is in the store, yet without a prepare there is no current key it could belong to. The
  // answer is therefore 1168, the same one that a cleared key gives.
  const QVariantMap before = checkpoint();
  EXPECT_EQ(before, (QVariantMap{{u"succeeded"_s, false},
                                 {u"store"_s, u"vault"_s},
                                 {u"blobSize"_s, QVariant::fromValue<qint64>(0)},
                                 {u"purgedEntries"_s, 0},
                                 {u"win32Error"_s, 1168}}));
  // QVariant compares numbers by value across integer types, so the map comparison above would
  // also pass with an int here. The type needs a check of its own.
  EXPECT_EQ(before.value(u"blobSize"_s).typeId(), QMetaType::LongLong);
  EXPECT_EQ(before.value(u"win32Error"_s).typeId(), QMetaType::Int);

  prepare(30);
  store_.plant(kPrefix + u"app-a"_s, kNow, 100);
  store_.plant(kPrefix + u"app-a[1]"_s, kNow, 200);
  store_.plant(kPrefix + u"app-a[2]"_s, kNow, 300);
  const QVariantMap after = checkpoint();
  EXPECT_EQ(after.value(u"succeeded"_s), QVariant(true));
  // 100 + 200 + 300: the key's own entry and both continuations. They were planted after prepare,
  // so checkpoint has to look at the store again and cannot answer from what prepare saw.
  EXPECT_EQ(after.value(u"blobSize"_s).value<qint64>(), 600);
  EXPECT_EQ(after.value(u"purgedEntries"_s), QVariant(0));
  EXPECT_FALSE(after.contains(u"win32Error"_s));
}

// 200,000 days are 1.728e17 file-time steps, more than kNow's 1.335e17, so the cutoff falls before
// time zero. The two larger ages times kDay do not even fit in 64 bits. A product that wrapped
// round could put the cutoff after the entry, whose stamp of 1 is about as old as a stamp can be.
TEST_F(VaultChannel, HugeAgesPurgeNothing) {
  store_.plant(kPrefix + u"app-old"_s, 1, 10);
  for (const QVariant& days : {QVariant(200000), QVariant(std::numeric_limits<int>::max()),
                               QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max())}) {
    EXPECT_EQ(prepare(days).value(u"purgedEntries"_s), QVariant(0));
  }
  EXPECT_EQ(store_.enumerate(kPrefix).entries.size(), 1u);
}

TEST_F(VaultChannel, AFailedListingDeletesNothingAndShowsAsTheError) {
  store_.plant(kPrefix + u"app-old"_s, 1, 10);
  store_.failListingWith(5);
  const QVariantMap result = prepare(30);
  EXPECT_EQ(result.value(u"purgedEntries"_s), QVariant(0));
  EXPECT_EQ(result.value(u"win32Error"_s), QVariant(5));
  // The failure has to be lifted first, because the test's own listing goes through the same
  // store.
  store_.failListingWith(0);
  EXPECT_EQ(store_.enumerate(kPrefix).entries.size(), 1u);
}

TEST_F(VaultChannel, StoreLoadAndClearKeepTheSecretUnderTheCurrentKey) {
  const auto store = [&](const QByteArray& secret) {
    return value(channel_.handle(u"store"_s, QVariantMap{{u"secret"_s, secret}}));
  };
  const auto load = [&] { return value(channel_.handle(u"load"_s, {})); };
  // Before "prepare" there is no key: nothing to load, nothing written.
  EXPECT_EQ(load(), QVariantMap{});
  // A store without a key is answered as a value with an error number, not as a channel error.
  EXPECT_EQ(store("early"), (QVariantMap{{u"win32Error"_s, 87}}));
  EXPECT_TRUE(store_.enumerate({}).entries.empty());

  prepare(30);
  EXPECT_EQ(load(), QVariantMap{});
  EXPECT_EQ(store("first"), QVariantMap{});
  // The second store replaces the first. The 13 bytes that checkpoint reports below are the length
  // of "second-secret" alone.
  EXPECT_EQ(store("second-secret"), QVariantMap{});
  EXPECT_EQ(load(), (QVariantMap{{u"secret"_s, QByteArray("second-secret")}}));
  EXPECT_EQ(load().value(u"secret"_s).typeId(), QMetaType::QByteArray);
  // "checkpoint" sees exactly what "store" wrote.
  EXPECT_EQ(checkpoint().value(u"succeeded"_s), QVariant(true));
  EXPECT_EQ(checkpoint().value(u"blobSize"_s).value<qint64>(), 13);
  ASSERT_EQ(store_.enumerate({}).entries.size(), 1u);
  EXPECT_EQ(store_.enumerate({}).entries[0].target, kPrefix + u"app-a"_s);

  EXPECT_EQ(value(channel_.handle(u"clear"_s, {})), QVariantMap{});
  EXPECT_EQ(load(), QVariantMap{});
  EXPECT_EQ(checkpoint().value(u"win32Error"_s), QVariant(1168));
}

// Seven entries are planted and three go: app-a, app-a[1] and app-a[2]. app-ax shows that a bare
// prefix match would delete too much, and the entry of the other project shows that the part
// before the slash counts too.
TEST_F(VaultChannel, ClearRemovesTheKeysContinuationsAndNoOtherKeysEntry) {
  prepare(30);
  for (const QString& name : {u"app-a"_s, u"app-a[1]"_s, u"app-a[2]"_s, u"app-ax"_s, u"app-b"_s, u"app-b[1]"_s}) {
    store_.plant(kPrefix + name, kNow, 4);
  }
  store_.plant(u"other.firebase.auth/app-a"_s, kNow, 4);
  EXPECT_EQ(value(channel_.handle(u"clear"_s, {})), QVariantMap{});
  QStringList left;
  for (const auto& e : store_.enumerate({}).entries) left << e.target;
  left.sort();
  EXPECT_EQ(left, (QStringList{u"other.firebase.auth/app-a"_s, kPrefix + u"app-ax"_s, kPrefix + u"app-b"_s,
                               kPrefix + u"app-b[1]"_s}));
}

TEST_F(VaultChannel, StoreFailuresAreAnswersNeverChannelErrors) {
  prepare(30);
  store_.plant(kPrefix + u"app-a"_s, kNow, 4);
  store_.failWritesWith(1312);
  EXPECT_EQ(value(channel_.handle(u"store"_s, QVariantMap{{u"secret"_s, QByteArray("s")}})),
            (QVariantMap{{u"win32Error"_s, 1312}}));
  store_.failWritesWith(0);
  // A planted entry is filled with the letter x, so four of them are the untouched old secret.
  EXPECT_EQ(store_.read(kPrefix + u"app-a"_s, 1), QByteArray(4, 'x'));  // the old entry stays

  store_.failListingWith(5);
  // Clear has to list the entries before it can delete them, so a failed listing must leave the
  // secret where it was.
  EXPECT_EQ(value(channel_.handle(u"clear"_s, {})), (QVariantMap{{u"win32Error"_s, 5}}));
  store_.failListingWith(0);
  EXPECT_EQ(store_.enumerate(kPrefix).entries.size(), 1u);
}

TEST_F(VaultChannel, AClearThatCannotDeleteAnEntryAnswersTheFailureAndRemovesTheRest) {
  prepare(30);
  store_.plant(kPrefix + u"app-a"_s, kNow, 4);
  store_.plant(kPrefix + u"app-a[1]"_s, kNow, 4);
  // Only the key's own entry resists. Its continuation must still be deleted, so clear may not
  // stop at the first failure.
  store_.failRemovalOf(kPrefix + u"app-a"_s);
  EXPECT_EQ(value(channel_.handle(u"clear"_s, {})), (QVariantMap{{u"win32Error"_s, 5}}));
  ASSERT_EQ(store_.enumerate(kPrefix).entries.size(), 1u);
  EXPECT_EQ(store_.enumerate(kPrefix).entries[0].target, kPrefix + u"app-a"_s);
  // The secret is still there, and the next clear that can delete it says so.
  store_.failRemovalOf({});
  EXPECT_EQ(value(channel_.handle(u"clear"_s, {})), QVariantMap{});
  EXPECT_TRUE(store_.enumerate(kPrefix).entries.empty());
}

TEST_F(VaultChannel, StoreRefusesArgumentsWithoutSecretBytes) {
  prepare(30);
  // No arguments, a list, a map without the key, and a secret given as text. Text is refused
  // rather than converted, so the caller has to choose the encoding.
  for (const QVariant& arguments : {QVariant(), QVariant(QVariantList{QByteArray("s")}), QVariant(QVariantMap{}),
                                    QVariant(QVariantMap{{u"secret"_s, u"text"_s}})}) {
    const ChannelReply reply = channel_.handle(u"store"_s, arguments);
    EXPECT_EQ(reply.kind, ChannelReply::Kind::Error);
    EXPECT_EQ(reply.code, u"invalid-arguments"_s);
    EXPECT_EQ(reply.message, u"store requires a map with secret bytes."_s);
  }
  // prepare has set a key, so anything a refused call wrote would show up here.
  EXPECT_TRUE(store_.enumerate({}).entries.empty());
}

TEST_F(VaultChannel, OtherMethodsAreNotImplemented) {
  EXPECT_EQ(channel_.handle(u"wipe"_s, {}).kind, ChannelReply::Kind::NotImplemented);
}

}  // namespace
