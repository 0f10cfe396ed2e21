/*
 * Checks the preferences facility from its public instance down to the bytes, inode and mode of
 * its file. A test normally places a file, opens the facility, which loads it into memory, and
 * then reads through typed getters or waits for writes. Getters answer from memory at once, while
 * each write goes through a temporary file that takes the place of the real one. The later tests
 * put damaged, stale or odd things at those paths and check that neither start-up nor existing
 * content suffers.
 */
#include "settings/shared_preferences.h"
#include "core/errors.h"
#include "settings/file_preferences_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty one.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Tells a replaced file from one written in place: a rename brings a new inode. Gives 0 when the
// path cannot be examined.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Counts occurrences that do not overlap, anywhere in the log and not only at the start of a line.
// `start` must not be empty, or the search would never move on.
int countLines(const std::string& log, const std::string& start) {
  int n = 0;
  for (size_t at = 0; (at = log.find(start, at)) != std::string::npos; at += start.size()) ++n;
  return n;
}

class Preferences : public ::testing::Test {
 protected:
  QString file() const { return dir.file(u"data/shared_preferences.json"_s); }
  // Has to come before open() when the content is meant to be loaded; a later change on the disk
  // is not seen by the getters.
  void given(const QByteArray& content) const { dir.write(u"data/shared_preferences.json"_s, content); }
  // Configures the storage before asking for the instance, which is refused without it. The
  // reference is to the facility's own object, so the caller does not own it.
  SharedPreferences& open() {
    runTask(configureSharedPreferencesStorage(dir.file(u"data"_s)));
    return *runTask(SharedPreferences::getInstance());
  }

  TempDir dir;
};

// A store that counts loads and can fail the first one.
class CountingStore final : public SharedPreferencesStore {
 public:
  explicit CountingStore(std::shared_ptr<SharedPreferencesStore> inner) : inner_(std::move(inner)) {}
  // The load is counted before it can fail, so a failed one counts too. The flag is cleared before
  // the throw, which lets the next call through. This is no coroutine, so the error leaves the
  // call itself and not a task.
  QCoro::Task<ValueMap> readAll() override {
    ++loads;
    if (failNextLoad) {
      failNextLoad = false;
      throw StateError(u"disk gone"_s);
    }
    return inner_->readAll();
  }
  QCoro::Task<bool> setValue(QString key, Value value) override { return inner_->setValue(key, value); }
  QCoro::Task<bool> remove(QString key) override { return inner_->remove(key); }

  int loads = 0;
  bool failNextLoad = false;

 private:
  std::shared_ptr<SharedPreferencesStore> inner_;
};

}  // namespace

// The prefix is added in the file only: the caller uses "theme_mode" and the file holds
// "qv.theme_mode". The temporary file must be gone once the write is done.
TEST_F(Preferences, WithoutAFileEveryKeyIsAbsentAndTheFirstWriteCreatesOneMember) {
  auto& prefs = open();
  for (const QString& key : {u"theme_mode"_s, u"share_anonymous_usage_and_crash_reports"_s, u"window_bounds_x"_s}) {
    EXPECT_FALSE(prefs.containsKey(key));
  }
  EXPECT_FALSE(prefs.getString(u"theme_mode"_s));
  EXPECT_TRUE(runTask(prefs.setString(u"theme_mode"_s, u"backstage"_s)));
  EXPECT_EQ(readBytes(file()), R"({"qv.theme_mode":"backstage"})");
  EXPECT_FALSE(QFile::exists(file() + u".tmp"_s));
}

// Valid JSON of another kind and an empty file are taken as empty without a word; only the text
// that breaks off in the middle gives a message, and exactly one.
TEST_F(Preferences, ContentThatIsNoObjectReadsAsEmpty) {
  struct Case {
    const char* content;
    int parseMessages;
  } cases[] = {{"[1,2,3]", 0}, {"42", 0}, {"", 0}, {R"({"qv.theme_mode":"back)", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // Needed in each round, since an instance already loaded would answer from the content of the
    // round before.
    resetSharedPreferencesForTesting();
    given(c.content);
    testing::internal::CaptureStderr();
    auto& prefs = open();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(prefs.containsKey(u"theme_mode"_s));
    EXPECT_EQ(countLines(log, "Failed to parse shared preferences: "), c.parseMessages) << log;
    EXPECT_EQ(c.parseMessages == 0, log.empty()) << log;
  }
}

TEST_F(Preferences, AcceptedKindsReadBackAndOthersAreDroppedFromTheNextWrite) {
  // Only "days", "x", "n" and "on" hold accepted kinds. The mixed list, the null and the object
  // count as absent and disappear with the next write.
  given(R"({"qv.days":["2024-01-01","2024-01-02"],"qv.mixed":["a",1],"qv.none":null,"qv.obj":{"a":1},)"
        R"("qv.x":0.5,"qv.n":3,"qv.on":true,"other.key":"kept"})");
  auto& prefs = open();
  EXPECT_EQ(prefs.getStringList(u"days"_s), QStringList({u"2024-01-01"_s, u"2024-01-02"_s}));
  EXPECT_FALSE(prefs.containsKey(u"mixed"_s));
  EXPECT_FALSE(prefs.containsKey(u"none"_s));
  EXPECT_FALSE(prefs.containsKey(u"obj"_s));
  EXPECT_FALSE(prefs.containsKey(u"other.key"_s));
  EXPECT_EQ(prefs.getDouble(u"x"_s), 0.5);
  EXPECT_EQ(prefs.getInt(u"n"_s), 3);
  // A stored integer can also be read as a double, but not as a string: the getter then gives
  // nothing instead of converting.
  EXPECT_EQ(prefs.getDouble(u"n"_s), 3.0);
  EXPECT_FALSE(prefs.getString(u"n"_s));
  EXPECT_EQ(prefs.getBool(u"on"_s), true);

  EXPECT_TRUE(runTask(prefs.setBool(u"on"_s, false)));
  // Members without the prefix are not the facility's, but survive a rewrite.
  EXPECT_EQ(readBytes(file()),
            R"({"qv.days":["2024-01-01","2024-01-02"],"qv.x":0.5,"qv.n":3,"qv.on":false,"other.key":"kept"})");
}

// Five writes are started before any is waited for, and the last is waited for first, so the order
// of waiting cannot be what sorts them. "a" ends at its second value in its first place, and "b"
// is written and then removed.
TEST_F(Preferences, WritesIssuedWithoutWaitingLandInCallOrder) {
  auto& prefs = open();
  auto first = prefs.setString(u"a"_s, u"1"_s);
  auto second = prefs.setDouble(u"b"_s, 2.0);
  auto third = prefs.setString(u"a"_s, u"3"_s);
  auto fourth = prefs.remove(u"b"_s);
  auto fifth = prefs.setStringList(u"c"_s, {u"x"_s});
  EXPECT_TRUE(runTask(std::move(fifth)));
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_TRUE(runTask(std::move(second)));
  EXPECT_TRUE(runTask(std::move(third)));
  EXPECT_TRUE(runTask(std::move(fourth)));
  EXPECT_EQ(readBytes(file()), R"({"qv.a":"3","qv.c":["x"]})");
}

TEST_F(Preferences, AFailedWriteGivesFalseKeepsTheValueInMemoryAndTheNextWriteStillRuns) {
  auto& prefs = open();
  ASSERT_TRUE(runTask(prefs.setString(u"kept"_s, u"yes"_s)));
  // Run as root, permissions fail nothing: a folder in the way of the
  // temporary file does.
  ASSERT_TRUE(QDir().mkpath(file() + u".tmp"_s));
  testing::internal::CaptureStderr();
  // Memory takes the value although the write fails. The second write is queued behind the failing
  // one, meets the same obstacle and reports its own failure, which makes two messages.
  auto failing = prefs.setString(u"theme_mode"_s, u"reverb"_s);
  auto queued = prefs.setBool(u"flag"_s, true);
  EXPECT_FALSE(runTask(std::move(failing)));
  EXPECT_FALSE(runTask(std::move(queued)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countLines(log, "Failed to write shared preferences: "), 2) << log;
  EXPECT_EQ(prefs.getString(u"theme_mode"_s), u"reverb"_s);
  EXPECT_EQ(readBytes(file()), R"({"qv.kept":"yes"})");

  ASSERT_TRUE(QDir(file() + u".tmp"_s).removeRecursively());
  EXPECT_TRUE(runTask(prefs.setBool(u"flag"_s, true)));
  // The earlier "theme_mode" is not in the file although memory still holds it: a write brings
  // only its own change to the file and does not make up for one that failed.
  EXPECT_EQ(readBytes(file()), R"({"qv.kept":"yes","qv.flag":true})");
}

TEST_F(Preferences, LoadsOnceAnswersFromMemoryAndRetriesAFailedLoad) {
  runTask(configureSharedPreferencesStorage(dir.file(u"data"_s)));
  // Wraps the real file store, so loads can be counted while the content still comes from the
  // disk. It is set after the configuration, so that it is the store in use.
  auto store = std::make_shared<CountingStore>(
      std::make_shared<FileSharedPreferencesStore>(file(), QStringView(kPreferencesKeyPrefix).toString()));
  store->failNextLoad = true;
  setSharedPreferencesStore(store);
  given(R"({"qv.theme_mode":"analog"})");

  // The failed load must not be remembered. The second call loads again, and the third gives the
  // same instance from memory, so the count is 2.
  EXPECT_THROW(runTask(SharedPreferences::getInstance()), StateError);
  auto* prefs = runTask(SharedPreferences::getInstance());
  EXPECT_EQ(runTask(SharedPreferences::getInstance()), prefs);
  EXPECT_EQ(store->loads, 2);
  EXPECT_EQ(prefs->getString(u"theme_mode"_s), u"analog"_s);

  auto write = prefs->setString(u"theme_mode"_s, u"setlist"_s);
  EXPECT_EQ(prefs->getString(u"theme_mode"_s), u"setlist"_s);  // before the file is written
  EXPECT_TRUE(runTask(std::move(write)));
  // Changes the file behind the facility's back; the getter keeps its value and no further load
  // takes place.
  given(R"({"qv.theme_mode":"by hand"})");
  EXPECT_EQ(prefs->getString(u"theme_mode"_s), u"setlist"_s);
  EXPECT_EQ(store->loads, 2);
}

TEST_F(Preferences, WithoutConfiguredStorageTheInstanceIsRefused) {
  // Asks for the instance directly, since open() would configure the storage first.
  EXPECT_THROW(runTask(SharedPreferences::getInstance()), StateError);
}

// The content stays the same byte for byte, yet the inode changes, so even a removal without
// effect goes through the full rewrite.
TEST_F(Preferences, RemovingAnAbsentKeyRewritesTheSameContent) {
  auto& prefs = open();
  ASSERT_TRUE(runTask(prefs.setInt(u"n"_s, 1)));
  const QByteArray before = readBytes(file());
  const ino_t inodeBefore = inodeOf(file());
  EXPECT_TRUE(runTask(prefs.remove(u"absent"_s)));
  EXPECT_EQ(readBytes(file()), before);
  EXPECT_NE(inodeOf(file()), inodeBefore);  // renamed into place again
}

// A temporary file left by an interrupted write is not taken for the real one: "a" comes from the
// file and "b" stays absent. The next write replaces the leftover and moves it away.
TEST_F(Preferences, AStaleTemporaryFileIsNeverReadAndIsReplaced) {
  given(R"({"qv.a":"file"})");
  dir.write(u"data/shared_preferences.json.tmp"_s, R"({"qv.a":"stale","qv.b":"stale"})");
  auto& prefs = open();
  EXPECT_EQ(prefs.getString(u"a"_s), u"file"_s);
  EXPECT_FALSE(prefs.containsKey(u"b"_s));
  EXPECT_TRUE(runTask(prefs.setString(u"c"_s, u"new"_s)));
  EXPECT_EQ(readBytes(file()), R"({"qv.a":"file","qv.c":"new"})");
  EXPECT_FALSE(QFile::exists(file() + u".tmp"_s));
}

TEST_F(Preferences, AnUnreadableFileIsKeptAsideBeforeItIsRewritten) {
  const QByteArray truncated = R"({"qv.terms.acceptedAt":"2024-05-01","qv.desktop_telemetry_install_id":"ab)";
  given(truncated);
  // An older copy is already there; the new unreadable content must take its place.
  dir.write(u"data/shared_preferences.json.corrupt"_s, "older copy");
  auto& prefs = open();
  // Capturing starts after open(), so the message about the failed load is not in this log. What
  // is counted here comes from the write, which is when the copy is made.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(runTask(prefs.setString(u"theme_mode"_s, u"reverb"_s)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countLines(log, "Kept the unreadable shared preferences as shared_preferences.json.corrupt"), 1) << log;
  EXPECT_EQ(readBytes(file() + u".corrupt"_s), truncated);
  EXPECT_EQ(readBytes(file()), R"({"qv.theme_mode":"reverb"})");

  // The first write left a readable file, so the second has nothing to set aside and must not
  // overwrite the copy with good content.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(runTask(prefs.setString(u"theme_mode"_s, u"analog"_s)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // readable again: nothing more to keep
  EXPECT_EQ(readBytes(file() + u".corrupt"_s), truncated);
}

TEST_F(Preferences, HostileFilesReadAsEmptyAndAreNeverLost) {
  // 18,000 nested arrays in 36 KB used to overflow the stack at every start.
  const QByteArray deep = "{\"qv.a\":" + QByteArray(18000, '[') + QByteArray(18000, ']') + "}";
  // Opening must survive the deep nesting and treat the content as empty, and the first write must
  // keep the original bytes aside.
  given(deep);
  testing::internal::CaptureStderr();
  auto& prefs = open();
  EXPECT_FALSE(prefs.containsKey(u"a"_s));
  EXPECT_TRUE(runTask(prefs.setString(u"theme_mode"_s, u"reverb"_s)));
  const std::string log = testing::internal::GetCapturedStderr();
  // One message comes from the load and one from the write, which reads the file again before
  // changing it; capturing began before open(), so both are in the log.
  EXPECT_EQ(countLines(log, "Failed to parse shared preferences: "), 2) << log;
  EXPECT_EQ(readBytes(file() + u".corrupt"_s), deep);
  EXPECT_EQ(readBytes(file()), R"({"qv.theme_mode":"reverb"})");
}

TEST_F(Preferences, APathThatIsNoFileIsNeitherOpenedNorReplaced) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    resetSharedPreferencesForTesting();
    QDir().mkpath(dir.file(u"data"_s));
    QFile::remove(file());
    // Clears what the round before left: the line above removes a pipe, this one a folder.
    QDir(file()).removeRecursively();
    // Opening a pipe with no writer for reading would block start-up.
    ASSERT_TRUE(pipe ? ::mkfifo(QFile::encodeName(file()).constData(), 0600) == 0 : QDir().mkpath(file()));
    testing::internal::CaptureStderr();
    auto& prefs = open();
    EXPECT_FALSE(prefs.containsKey(u"theme_mode"_s));
    // The write is refused instead of replacing what is there, and no copy is set aside, because a
    // pipe or folder is not unreadable content.
    EXPECT_FALSE(runTask(prefs.setString(u"theme_mode"_s, u"reverb"_s)));
    EXPECT_EQ(prefs.getString(u"theme_mode"_s), u"reverb"_s);  // kept in memory
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(log, "Failed to write shared preferences: "), 1) << log;
    const QFileInfo after(file());
    // A pipe is neither a folder nor a regular file, so these two checks show that each thing is
    // still in its place.
    EXPECT_EQ(pipe, !after.isDir() && !after.isFile());
    EXPECT_EQ(!pipe, after.isDir());
    EXPECT_FALSE(QFile::exists(file() + u".corrupt"_s));
  }
}

TEST_F(Preferences, TheFileIsUserOnlyWhateverTheUmaskAndWhatWasLeftBehind) {
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    // Keeps only the permission bits, without the file type, so the result can be compared with
    // 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
  };
  // With a mask of 0 the system withholds no permission bits, so 0600 can only come from the
  // facility itself. The mask belongs to the whole process and is put back at the end.
  const mode_t umaskBefore = ::umask(0);
  for (const bool leftBehind : {false, true}) {
    SCOPED_TRACE(leftBehind);
    resetSharedPreferencesForTesting();
    QFile::remove(file());
    // The second round starts from a file and a temporary file that everyone may read and write;
    // neither mode may carry over to the result.
    if (leftBehind) {
      given("{}");
      dir.write(u"data/shared_preferences.json.tmp"_s, "{}");
      ::chmod(QFile::encodeName(file()).constData(), 0666);
      ::chmod(QFile::encodeName(file() + u".tmp"_s).constData(), 0666);
    }
    auto& prefs = open();
    if (leftBehind) {
      // Checked before any write, so opening alone must already narrow the mode of an existing
      // file.
      EXPECT_EQ(modeOf(file()), 0600u);  // narrowed at start
    }
    EXPECT_TRUE(runTask(prefs.setString(u"theme_mode"_s, u"backstage"_s)));
    EXPECT_EQ(modeOf(file()), 0600u);
  }
  ::umask(umaskBefore);
}
