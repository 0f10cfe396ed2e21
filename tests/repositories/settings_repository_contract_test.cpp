// What every SettingsRepository promises, over the library database and in
// memory. The database's own part (one query, one transaction, savepoints,
// a failed insert undoing the batch) is settings_repository_test.cpp's.
#include "repositories/settings_repository.h"

#include "fakes/library_database_fixture.h"
#include "settings/in_memory_settings_repository.h"
#include "support/contract_suite.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// One implementation, with what the suite reads past the interface.
class SettingsSubject {
 public:
  // The fixture owns subjects through a pointer to this base, so deleting one must reach the
  // derived class.
  virtual ~SettingsSubject() = default;
  virtual const SettingsRepository& repository() const = 0;
  // How many values the store holds for `key`.
  virtual qint64 storedCount(const QString& key) = 0;
};

// Keeps a reference to the fixture's database, so it must be destroyed before that database is.
class DriftSubject final : public SettingsSubject {
 public:
  explicit DriftSubject(AppDatabase& db) : db_(db), repository_(db) {}
  const SettingsRepository& repository() const override { return repository_; }
  qint64 storedCount(const QString& key) override {
    // COUNT(*) gives one row even when no key matches, so taking the first value is sound for an
    // absent key, which counts 0.
    const QList<ResultRow> rows = runTask(db_.select(u"SELECT COUNT(*) FROM settings WHERE key = ?"_s, {key}));
    return rows.front().values().front().toInt();
  }

 private:
  AppDatabase& db_;
  DriftSettingsRepository repository_;
};

class InMemorySubject final : public SettingsSubject {
 public:
  const SettingsRepository& repository() const override { return repository_; }
  qint64 storedCount(const QString& key) override {
    // Counts in the list of keys, so a set that appended a second entry where it should replace
    // the first would give 2.
    const std::vector<QString> keys = repository_.values().keys();
    return std::count(keys.begin(), keys.end(), key);
  }

 private:
  InMemorySettingsRepository repository_;
};

using SettingsImplementation = ContractImplementation<std::unique_ptr<SettingsSubject>, AppDatabase&>;

// Every instance gets a fresh library database; the in-memory one leaves it
// untouched.
class SettingsRepositoryContract : public LibraryDatabaseTest,
                                   public ::testing::WithParamInterface<SettingsImplementation> {
 protected:
  // The base goes first because the factory is handed the database it opens.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    subject_ = GetParam().make(db());
  }
  // The reverse of SetUp: the subject may refer to the database, so it goes before the base takes
  // the database down.
  void TearDown() override {
    subject_.reset();
    LibraryDatabaseTest::TearDown();
  }

  // Tests reach the store through the interface alone, so the same steps run unchanged on both
  // implementations.
  const SettingsRepository& settings() const { return subject_->repository(); }
  void store(const QString& key, const QString& value) { runTask(settings().set(key, value)); }
  std::optional<QString> read(const QString& key) { return runTask(settings().get(key)); }

  // Made anew for each test by the parameter's factory, so no test sees another's values.
  std::unique_ptr<SettingsSubject> subject_;
};

TEST_P(SettingsRepositoryContract, SetInsertsOrReplacesTheOneValueOfItsKey) {
  EXPECT_EQ(read(u"k"_s), std::nullopt);
  store(u"k"_s, u"first"_s);
  // A second key shows that replacing "k" leaves other keys as they were.
  store(u"other"_s, u"kept"_s);
  store(u"k"_s, u"second"_s);
  EXPECT_EQ(read(u"k"_s), u"second"_s);
  // The read alone could hide a leftover: two stored values might still give "second". The count
  // rules that out.
  EXPECT_EQ(subject_->storedCount(u"k"_s), 1);
  EXPECT_EQ(read(u"other"_s), u"kept"_s);

  // An empty value is a value, not an absent key.
  store(u"k"_s, QString());
  // The optional must hold a string here. An absent key would give nullopt, which does not equal
  // an empty string.
  EXPECT_EQ(read(u"k"_s), QString());
}

TEST_P(SettingsRepositoryContract, GetManyGivesTheStoredKeysInTheOrderAsked) {
  // Stored as b, a, c, an order that none of the requests uses, so the order of the result must
  // come from the request.
  store(u"b"_s, u"2"_s);
  store(u"a"_s, u"1"_s);
  store(u"c"_s, u"3"_s);
  // Missing keys are left out, not returned empty: asking for c, missing, a gives c and then a.
  // Asking for nothing gives an empty map.
  const struct {
    QStringList keys;
    SettingsMap expected;
  } cases[] = {
      {{u"c"_s, u"missing"_s, u"a"_s}, {{u"c"_s, u"3"_s}, {u"a"_s, u"1"_s}}},
      {{u"a"_s, u"b"_s, u"c"_s}, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}}},
      {{u"missing"_s}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.join(u',').toStdString());
    EXPECT_EQ(runTask(settings().getMany(c.keys)), c.expected);
  }
}

TEST_P(SettingsRepositoryContract, SetAllWritesEveryEntryReplacingStoredOnes) {
  // One of the three keys exists beforehand, so the batch has to insert and replace in the same
  // call.
  store(u"k2"_s, u"old"_s);
  runTask(settings().setAll({{u"k3"_s, u"3"_s}, {u"k1"_s, u"1"_s}, {u"k2"_s, u"2"_s}}));
  EXPECT_EQ(runTask(settings().getMany({u"k1"_s, u"k2"_s, u"k3"_s})),
            (SettingsMap{{u"k1"_s, u"1"_s}, {u"k2"_s, u"2"_s}, {u"k3"_s, u"3"_s}}));
  EXPECT_EQ(subject_->storedCount(u"k2"_s), 1);

  // An empty batch is allowed and changes nothing.
  runTask(settings().setAll({}));
  EXPECT_EQ(read(u"k1"_s), u"1"_s);
}

TEST_P(SettingsRepositoryContract, IntegerAndBooleanReadsTakeOnlyTheirExactForms) {
  // Integers may have blanks around them and a plus sign, so " -3 " is -3 and "+7" is 7.
  // 9223372036854775807 is the largest 64-bit value; one more gives no value instead of wrapping
  // round. Booleans are stricter: case and blanks matter, and "1" is an integer but not true.
  const struct {
    std::optional<QString> stored;
    std::optional<qint64> asInt;
    std::optional<bool> asBool;
  } cases[] = {
      {u"12"_s, 12, std::nullopt},
      {u" -3 "_s, -3, std::nullopt},
      {u"+7"_s, 7, std::nullopt},
      {u"9223372036854775807"_s, std::numeric_limits<qint64>::max(), std::nullopt},
      {u"9223372036854775808"_s, std::nullopt, std::nullopt},
      {u"12.5"_s, std::nullopt, std::nullopt},
      {u"abc"_s, std::nullopt, std::nullopt},
      {u"-"_s, std::nullopt, std::nullopt},
      {QString(), std::nullopt, std::nullopt},
      {u"true"_s, std::nullopt, true},
      {u"false"_s, std::nullopt, false},
      {u"True"_s, std::nullopt, std::nullopt},
      {u" true"_s, std::nullopt, std::nullopt},
      {u"1"_s, 1, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
    // The cases share "n" and nothing deletes it between them, so the absent case needs a key that
    // was never stored.
    const QString key = c.stored ? u"n"_s : u"never-written"_s;
    if (c.stored) store(key, *c.stored);
    // Both readers look at the same stored text, so each case also shows that a value of one type
    // is not taken for the other.
    EXPECT_EQ(runTask(settings().getInt(key)), c.asInt);
    EXPECT_EQ(runTask(settings().getBool(key)), c.asBool);
  }
}

TEST_P(SettingsRepositoryContract, IntegerAndBooleanWritesStoreTheirText) {
  runTask(settings().setInt(u"n"_s, -42));
  runTask(settings().setBool(u"yes"_s, true));
  runTask(settings().setBool(u"no"_s, false));
  // Read back as plain text, to fix the stored form itself and not just that the typed readers
  // accept it.
  EXPECT_EQ(runTask(settings().getMany({u"n"_s, u"yes"_s, u"no"_s})),
            (SettingsMap{{u"n"_s, u"-42"_s}, {u"yes"_s, u"true"_s}, {u"no"_s, u"false"_s}}));
}

// The first argument is left empty on purpose, so the suite gets no prefix. Each test runs once
// per implementation, with implementationName supplying its suffix. The in-memory factory takes
// the database to fit the common signature and ignores it.
INSTANTIATE_TEST_SUITE_P(
    , SettingsRepositoryContract,
    ::testing::Values(
        SettingsImplementation{"Database", [](AppDatabase& db) { return std::make_unique<DriftSubject>(db); }},
        SettingsImplementation{"InMemory", [](AppDatabase&) { return std::make_unique<InMemorySubject>(); }}),
    implementationName);

}  // namespace
}  // namespace qv::test
