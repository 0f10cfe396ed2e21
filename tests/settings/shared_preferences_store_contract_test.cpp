// What every SharedPreferencesStore promises, over the preferences file and
// in memory. The file's own part (its text, the temporary file, unreadable
// content) is shared_preferences_test.cpp's.
#include "settings/shared_preferences_store.h"

#include "fakes/in_memory_preferences_store.h"
#include "settings/file_preferences_store.h"
#include "settings/preferences_file.h"
#include "support/contract_suite.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

using PreferencesStoreImplementation = ContractImplementation<std::shared_ptr<SharedPreferencesStore>, const TempDir&>;

// Runs each test below once per store implementation. The parameter carries a factory, and SetUp
// gives it a new temporary folder, so both stores start empty and have to give the same answers.
class SharedPreferencesStoreContract : public ::testing::TestWithParam<PreferencesStoreImplementation> {
 protected:
  void SetUp() override { store_ = GetParam().make(dir_); }

  bool set(const QString& key, const Value& value) { return runTask(store_->setValue(key, value)); }
  bool remove(const QString& key) { return runTask(store_->remove(key)); }
  ValueMap readAll() { return runTask(store_->readAll()); }

 private:
  // Declared before the store, so the folder is destroyed after it.
  TempDir dir_;
  std::shared_ptr<SharedPreferencesStore> store_;
};

// Same names in the same order, and each value of the same kind: Value's own
// equality takes 3 and 3.0 for one.
void expectSameMembers(const ValueMap& actual, const ValueMap& expected) {
  // Compares names and order, and so also reports a member that is missing on either side. The
  // loop can therefore skip a missing one instead of reading through a null pointer.
  EXPECT_EQ(actual.keys(), expected.keys());
  for (const auto& [name, value] : expected) {
    const Value* found = actual.get(name);
    if (!found) continue;
    EXPECT_EQ(*found, value) << name.toStdString();
    EXPECT_EQ(found->type(), value.type()) << name.toStdString();
  }
}

// Members can be set under names without the prefix, but readAll() leaves them out. The dot
// belongs to the prefix, which is why "qvx.c" is not given back either.
TEST_P(SharedPreferencesStoreContract, ReadAllGivesThePrefixedMembersInStoredOrder) {
  ASSERT_TRUE(set(u"qv.b"_s, u"1"_s));
  ASSERT_TRUE(set(u"other.a"_s, u"not ours"_s));
  ASSERT_TRUE(set(u"qv.a"_s, u"2"_s));
  ASSERT_TRUE(set(u"qvx.c"_s, u"not ours either"_s));
  ASSERT_TRUE(set(u"qv.c"_s, u"3"_s));
  expectSameMembers(readAll(), {{u"qv.b"_s, u"1"_s}, {u"qv.a"_s, u"2"_s}, {u"qv.c"_s, u"3"_s}});

  // A replaced member keeps its place; one removed and set again comes last.
  ASSERT_TRUE(set(u"qv.b"_s, 10));
  ASSERT_TRUE(remove(u"qv.a"_s));
  ASSERT_TRUE(set(u"qv.a"_s, u"back"_s));
  expectSameMembers(readAll(), {{u"qv.b"_s, 10}, {u"qv.c"_s, u"3"_s}, {u"qv.a"_s, u"back"_s}});
}

// Removing something absent counts as success, both in an empty store and beside other members,
// and must not disturb those.
TEST_P(SharedPreferencesStoreContract, RemovingAnAbsentMemberSucceedsAndKeepsTheRest) {
  EXPECT_TRUE(remove(u"qv.absent"_s));
  ASSERT_TRUE(set(u"qv.kept"_s, true));
  EXPECT_TRUE(remove(u"qv.absent"_s));
  expectSameMembers(readAll(), {{u"qv.kept"_s, true}});
  EXPECT_TRUE(remove(u"qv.kept"_s));
  expectSameMembers(readAll(), {});
}

// The values are chosen where a text format may lose something: the largest 64-bit integer does
// not fit a double exactly, 3.0 must not come back as the integer 3, and the text holds quotes, a
// line break and characters outside ASCII. The list repeats an element and has an empty one, so
// neither may be dropped.
TEST_P(SharedPreferencesStoreContract, EveryKindOfValueReadsBackAsWritten) {
  const ValueMap written{
      {u"qv.true"_s, true},
      {u"qv.false"_s, false},
      {u"qv.zero"_s, 0},
      {u"qv.negative"_s, -42},
      {u"qv.largest"_s, std::numeric_limits<qint64>::max()},
      {u"qv.fraction"_s, 2.5},
      {u"qv.whole double"_s, 3.0},
      {u"qv.tiny"_s, -1.5e-300},
      {u"qv.text"_s, u"Grüße \"quoted\"\n東京"_s},
      {u"qv.empty text"_s, QString()},
      {u"qv.list"_s, ValueList{u"a"_s, u""_s, u"a"_s}},
      {u"qv.empty list"_s, ValueList{}},
  };
  for (const auto& [name, value] : written) ASSERT_TRUE(set(name, value)) << name.toStdString();
  expectSameMembers(readAll(), written);
}

// Uses the real file name inside the test's folder, with the same prefix as the store in memory,
// so the expected names hold for both.
std::shared_ptr<SharedPreferencesStore> fileStore(const TempDir& dir) {
  return std::make_shared<FileSharedPreferencesStore>(dir.file(QStringView(kPreferencesFileName).toString()), u"qv."_s);
}

// Takes the folder only to fit the factory's signature.
std::shared_ptr<SharedPreferencesStore> inMemoryStore(const TempDir&) {
  return std::make_shared<InMemoryPreferencesStore>(u"qv."_s);
}

// The first argument is left empty on purpose: the suite then runs under its own name without a
// prefix. A further implementation joins the contract by one more entry with its factory.
INSTANTIATE_TEST_SUITE_P(, SharedPreferencesStoreContract,
                         ::testing::Values(PreferencesStoreImplementation{"File", fileStore},
                                           PreferencesStoreImplementation{"InMemory", inMemoryStore}),
                         implementationName);

}  // namespace
}  // namespace qv::test
