/*
 * Checks how the last sign-in provider survives in a small JSON file: which contents count as a
 * pair, what a write leaves on disk, and what remains after a clear or a failed write. Each test
 * points a store at its own temporary directory and looks at the result both through the store and
 * through the file itself. Log lines are caught between the construction of CapturedStderr and its
 * finish(), so the capture has to start before the call under test.
 */
#include "auth/last_sign_in_provider_store.h"

#include "support/captured_stderr.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace qv {
namespace {

using test::CapturedStderr;
using test::TempDir;

// A file that cannot be opened reads as empty, so a missing file shows up as a plain mismatch in
// the comparison.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(LastSignInProviderStoreTest, ReadsAPairOnlyForANonEmptyUidAndATextProvider) {
  // Contents without a pair come in two kinds. An empty uid or a null or absent provider is
  // quietly no pair, while a wrong type, a list or broken JSON is also logged. The expected struct
  // takes the provider first and the uid second, the reverse of the order in the file.
  const struct {
    QByteArray content;
    std::optional<LastSignInProvider> read;
    bool logsUnreadable;
  } cases[] = {
      {R"({"uid":"u1","providerId":"google.com"})", LastSignInProvider{"google.com", "u1"}, false},
      {R"({"uid":"","providerId":"google.com"})", std::nullopt, false},
      {R"({"uid":"u1","providerId":null})", std::nullopt, false},
      {R"({"uid":"u1"})", std::nullopt, false},
      {R"({"uid":7,"providerId":"google.com"})", std::nullopt, true},
      {R"({"uid":"u1","providerId":["x"]})", std::nullopt, true},
      {R"(["u1","google.com"])", std::nullopt, true},
      {"{not json", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.constData());
    TempDir dir;
    dir.write(QStringLiteral("last_sign_in_provider.json"), c.content);
    CapturedStderr log;
    EXPECT_EQ(LastSignInProviderStore::inDataDirectory(dir.path()).read(), c.read);
    EXPECT_EQ(log.finish().contains(u"Ignoring unreadable last-sign-in-provider file: "), c.logsUnreadable);
  }
  TempDir empty;
  EXPECT_EQ(LastSignInProviderStore::inDataDirectory(empty.path()).read(), std::nullopt);
}

TEST(LastSignInProviderStoreTest, AWriteReplacesTheFileWholeInMemberOrderAndClearRemovesIt) {
  TempDir dir;
  // The test does not create nested/data, so the first write has to make the folders itself.
  const auto store = LastSignInProviderStore::inDataDirectory(dir.file(QStringLiteral("nested/data")));
  store.write(QStringLiteral("u1"), QStringLiteral("password"));
  EXPECT_EQ(contentOf(store.path()), R"({"uid":"u1","providerId":"password"})");
  // The temporary file beside the target must not outlive a successful write.
  EXPECT_FALSE(QFile::exists(store.path() + QStringLiteral(".tmp")));
  store.write(QStringLiteral("u2"), QStringLiteral("anonymous"));
  EXPECT_EQ(store.read(), (LastSignInProvider{QStringLiteral("anonymous"), QStringLiteral("u2")}));
  store.clear();
  EXPECT_FALSE(QFile::exists(store.path()));
  store.clear();  // nothing to clear is fine
}

TEST(LastSignInProviderStoreTest, AFailedWriteLogsAndKeepsTheOldFile) {
  TempDir dir;
  const auto store = LastSignInProviderStore::inDataDirectory(dir.path());
  store.write(QStringLiteral("u1"), QStringLiteral("google.com"));
  // A folder where the temporary file goes fails the write for any user, root included.
  ASSERT_TRUE(QDir().mkpath(store.path() + QStringLiteral(".tmp")));
  CapturedStderr log;
  // The failure reaches the caller neither as an exception nor as a result, only as a log line.
  // The pair for u1 must still be readable afterwards, so the old file may not be touched before
  // the new content is complete.
  store.write(QStringLiteral("u2"), QStringLiteral("apple.com"));
  const QString logged = log.finish();
  EXPECT_TRUE(logged.contains(u"Could not persist last sign-in provider: ")) << logged.toStdString();
  EXPECT_EQ(store.read(), (LastSignInProvider{QStringLiteral("google.com"), QStringLiteral("u1")}));
}

}  // namespace
}  // namespace qv
