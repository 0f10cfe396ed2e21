/*
 * Runs one set of cases against every store handed to the suite as a parameter, so that all
 * implementations keep the same promises. SetUp makes a fresh store for each case, or skips the
 * case where none can be had, and the cases then work only through write, read, remove and
 * enumerate. An entry is known by its target and type together. The cases expect the store to
 * start empty, since some of them compare the full listing, so a factory must not hand out a store
 * that still holds entries.
 */
#include "credential_store_contract.h"

#include "support/qt_printers.h"

#include <QThread>
#include <algorithm>
#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

namespace qv::test {

void CredentialStoreContract::SetUp() {
  CredentialStoreOrReason made = GetParam().make();
  // A skip in SetUp keeps the test body from running, so store() is never called on a null
  // pointer.
  if (!made.store) GTEST_SKIP() << made.unavailable;
  store_ = std::move(made.store);
}

namespace {

// "target#type" of every entry, sorted: a listing promises no order.
QStringList listed(const vault::CredentialListing& listing) {
  QStringList out;
  for (const vault::CredentialEntry& entry : listing.entries) out << u"%1#%2"_s.arg(entry.target).arg(entry.type);
  out.sort();
  return out;
}

// The one entry of `target` and `type` in the full listing; fails the test
// unless there is exactly one.
vault::CredentialEntry entryOf(vault::CredentialStore& store, const QString& target, int type = 1) {
  // Lists everything and compares whole targets, because a listing by prefix would also bring in
  // longer names such as app[1] for app.
  const vault::CredentialListing listing = store.enumerate(QString());
  EXPECT_EQ(listing.error, 0);
  std::vector<vault::CredentialEntry> found;
  std::copy_if(listing.entries.begin(), listing.entries.end(), std::back_inserter(found),
               [&](const vault::CredentialEntry& e) { return e.target == target && e.type == type; });
  EXPECT_EQ(found.size(), 1u) << target.toStdString();
  // The failed size check does not end the function, and front() of an empty vector is undefined,
  // so a missing entry comes back as a blank one.
  return found.empty() ? vault::CredentialEntry{} : found.front();
}

TEST_P(CredentialStoreContract, WriteKeepsTheSecretWithItsSizeAndTheTimeOfWriting) {
  // The binary secret has zero bytes at both ends and is given its length of 5, as it would
  // otherwise end before its first byte. It fails in a store that treats secrets as C strings.
  const struct {
    const char* name;
    QByteArray secret;
  } cases[] = {
      {"text", "refresh-token"},
      {"empty", QByteArray()},
      {"binary", QByteArray("\0\x01\xff\xfe\0", 5)},
      {"utf-8", u"Grüße, 東京"_s.toUtf8()},
      {"long", QByteArray(2560, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = u"proj.firebase.auth/"_s + QString::fromLatin1(c.name);
    // The stamp is made inside write, so it must lie between a reading of the clock just before
    // and one just after. Both ends are included, because all three may fall on the same tick.
    const std::int64_t before = vault::currentFileTime();
    ASSERT_EQ(store().write(target, 1, c.secret), 0);
    const std::int64_t after = vault::currentFileTime();

    // For the empty secret this also demands an entry that is there and empty: read must give an
    // empty QByteArray, not std::nullopt.
    EXPECT_EQ(store().read(target, 1), c.secret);
    const vault::CredentialEntry entry = entryOf(store(), target);
    EXPECT_EQ(entry.blobSize, c.secret.size());
    EXPECT_GE(entry.lastWritten, before);
    EXPECT_LE(entry.lastWritten, after);
  }
}

TEST_P(CredentialStoreContract, WriteReplacesTheEntryAndStampsItAgain) {
  const QString target = u"proj.firebase.auth/app"_s;
  ASSERT_EQ(store().write(target, 1, "a longer first secret"), 0);
  const std::int64_t firstWritten = entryOf(store(), target).lastWritten;
  // Stamps come from a millisecond clock: the second write must tell apart.
  QThread::msleep(5);
  const std::int64_t before = vault::currentFileTime();
  ASSERT_EQ(store().write(target, 1, "second"), 0);

  EXPECT_EQ(store().read(target, 1), QByteArray("second"));
  const vault::CredentialEntry entry = entryOf(store(), target);
  // The length of "second", not of the longer secret it replaced.
  EXPECT_EQ(entry.blobSize, 6);
  EXPECT_GE(entry.lastWritten, before);
  EXPECT_GT(entry.lastWritten, firstWritten);
}

TEST_P(CredentialStoreContract, EnumerateGivesEveryEntryWhoseTargetBeginsWithThePrefix) {
  // The same target is written under two types, and a prefix that matches it must list both. The
  // target app[1] shows that brackets in a prefix are plain text and not a pattern.
  for (const auto& [target, type] : {std::pair{u"proj.firebase.auth/app"_s, 1},
                                     {u"proj.firebase.auth/app"_s, 2},
                                     {u"proj.firebase.auth/app[1]"_s, 1},
                                     {u"proj.firebase.auth/other"_s, 1},
                                     {u"proj.sync/app"_s, 1}}) {
    ASSERT_EQ(store().write(target, type, "s"), 0) << target.toStdString();
  }
  const struct {
    QString prefix;
    QStringList expected;
  } cases[] = {
      {QString(),
       {u"proj.firebase.auth/app#1"_s, u"proj.firebase.auth/app#2"_s, u"proj.firebase.auth/app[1]#1"_s,
        u"proj.firebase.auth/other#1"_s, u"proj.sync/app#1"_s}},
      {u"proj.firebase.auth/"_s,
       {u"proj.firebase.auth/app#1"_s, u"proj.firebase.auth/app#2"_s, u"proj.firebase.auth/app[1]#1"_s,
        u"proj.firebase.auth/other#1"_s}},
      {u"proj.firebase.auth/app"_s,
       {u"proj.firebase.auth/app#1"_s, u"proj.firebase.auth/app#2"_s, u"proj.firebase.auth/app[1]#1"_s}},
      {u"proj.firebase.auth/app[1]"_s, {u"proj.firebase.auth/app[1]#1"_s}},
      {u"proj.sync/"_s, {u"proj.sync/app#1"_s}},
      // Matching nothing is a listing that succeeded: error 0, never
      // kNotFound, which is the caller's word for it.
      {u"proj.firebase.auth/apps"_s, {}},
      {u"other.firebase.auth/"_s, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix.toStdString());
    const vault::CredentialListing listing = store().enumerate(c.prefix);
    EXPECT_EQ(listing.error, 0);
    EXPECT_EQ(listed(listing), c.expected);
  }
}

// Removing type 1 must leave type 2 with its secret, so neither read nor remove may go by the
// target alone.
TEST_P(CredentialStoreContract, EntriesOfOneTargetAreKeptApartByType) {
  const QString target = u"proj.firebase.auth/app"_s;
  ASSERT_EQ(store().write(target, 1, "one"), 0);
  ASSERT_EQ(store().write(target, 2, "two-two"), 0);
  EXPECT_EQ(store().read(target, 1), QByteArray("one"));
  EXPECT_EQ(entryOf(store(), target, 2).blobSize, 7);

  EXPECT_TRUE(store().remove(target, 1));
  EXPECT_EQ(store().read(target, 1), std::nullopt);
  EXPECT_EQ(store().read(target, 2), QByteArray("two-two"));
  EXPECT_EQ(listed(store().enumerate(target)), QStringList{target + u"#2"_s});
}

TEST_P(CredentialStoreContract, AnAbsentEntryReadsAsNoneAndCannotBeRemoved) {
  const QString target = u"proj.firebase.auth/app"_s;
  EXPECT_EQ(store().read(target, 1), std::nullopt);
  EXPECT_FALSE(store().remove(target, 1));

  ASSERT_EQ(store().write(target, 1, "secret"), 0);
  // The target exists, but under another type, which counts as absent for read and remove alike.
  EXPECT_EQ(store().read(target, 2), std::nullopt);
  EXPECT_FALSE(store().remove(target, 2));
  EXPECT_TRUE(store().remove(target, 1));
  EXPECT_EQ(store().read(target, 1), std::nullopt);
  // The first removal succeeded, so a second one finds nothing and says so.
  EXPECT_FALSE(store().remove(target, 1));
  const vault::CredentialListing listing = store().enumerate(QString());
  EXPECT_EQ(listing.error, 0);
  EXPECT_TRUE(listing.entries.empty());
}

}  // namespace
}  // namespace qv::test
