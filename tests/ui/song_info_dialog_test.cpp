// The song info dialog: its dates, its rows and who they name, the roster
// it is given, and the dialog itself with its "Open original".

#include "ui/song_info_dialog.h"
#include "band/actor_label.h"
#include "fakes/in_memory_remote_stores.h"
#include "records/local_identity.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::runTask;

QDateTime songInfoLocal(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Watches a dialog task while the test works the dialog.
class SongInfoClosed {
 public:
  explicit SongInfoClosed(QCoro::Task<> task)
      : out_(std::make_shared<test::detail::VoidOutcome>()), watcher_(test::detail::awaitVoid(std::move(task), out_)) {}
  void wait() {
    pumpUntil([this] { return out_->finished; });
    if (out_->error) std::rethrow_exception(out_->error);
  }

 private:
  std::shared_ptr<test::detail::VoidOutcome> out_;
  QCoro::Task<> watcher_;
};

AppThemeChoice songInfoLightTheme() {
  for (AppThemeChoice choice : kAppThemeChoices)
    if (brightnessOf(choice) == ThemeBrightness::light) return choice;
  return AppThemeChoice::backstage;
}

TEST(SongInfoDate, ReadsAsTheTwelveHourClockInLocalTime) {
  struct Case {
    QDateTime when;
    const char* text;
  };
  for (const Case& c : {Case{songInfoLocal(2025, 3, 7, 9, 5), "Mar 7, 2025, 9:05 am"},
                        Case{songInfoLocal(2025, 12, 31, 0, 5), "Dec 31, 2025, 12:05 am"},
                        Case{songInfoLocal(2024, 1, 1, 12, 5), "Jan 1, 2024, 12:05 pm"},
                        Case{songInfoLocal(2024, 7, 14, 23, 59), "Jul 14, 2024, 11:59 pm"},
                        Case{songInfoLocal(2024, 7, 14, 13, 0).toUTC(), "Jul 14, 2024, 1:00 pm"}}) {
    EXPECT_EQ(formatSongInfoDate(c.when), QString::fromUtf8(c.text));
  }
}

TEST(ActorLabel, NamesTheLocalUserAMemberByAnyOfItsUidsOrAFormerMember) {
  const QList<BandMemberInfo> roster = {
      {.key = QStringLiteral("u1"), .displayName = QStringLiteral("Ana"), .previousUids = {QStringLiteral("old1")}},
      {.key = QStringLiteral("u2"), .displayName = QStringLiteral("<b>Bo</b>")}};
  EXPECT_EQ(resolveActorLabel(QStringLiteral("local-user"), roster), QStringLiteral("Local (before the band synced)"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u1"), roster), QStringLiteral("Ana"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("old1"), roster), QStringLiteral("Ana"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u2"), roster), QStringLiteral("<b>Bo</b>"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("gone"), roster), QStringLiteral("A former member"));
  EXPECT_EQ(resolveActorLabel(QStringLiteral("u1"), {}), QStringLiteral("A former member"));
}

Song songInfoSong() {
  Song song;
  song.id = QStringLiteral("s1");
  song.title = QStringLiteral("Sway");
  song.updatedAt = songInfoLocal(2025, 3, 8, 10, 0);
  song.updatedBy = QStringLiteral("old1");
  song.updatedDevice = QStringLiteral("Laptop");
  return song;
}

std::vector<std::pair<QString, QString>> songInfoValues(const std::vector<SongInfoRow>& rows) {
  std::vector<std::pair<QString, QString>> values;
  for (const SongInfoRow& row : rows) values.emplace_back(row.label, row.value);
  return values;
}

TEST(SongInfoRows, TellTheHistoryWithTheUnknownParts) {
  const QList<BandMemberInfo> roster = {
      {.key = QStringLiteral("u1"), .displayName = QStringLiteral("Ana"), .previousUids = {QStringLiteral("old1")}}};
  Song song = songInfoSong();
  std::vector<SongInfoRow> rows = songInfoRows(song, std::nullopt, roster);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (SongInfoRow{.label = QStringLiteral("Created"), .value = u"Unknown (song predates history)"_qs}));
  EXPECT_EQ(rows[1].value, u"Mar 8, 2025, 10:00 am"_qs) << "no chart time: the save time";
  EXPECT_EQ(rows[1].detail, u"Ana, on Laptop"_qs);
  EXPECT_EQ(rows[2].value, rows[1].value);
  EXPECT_FALSE(rows[2].detail);
  EXPECT_TRUE(rows[2].help && rows[2].help->startsWith(u"Chart edited is when the lyrics or chords last changed"_qs));

  song.createdAt = songInfoLocal(2025, 3, 7, 9, 5);
  song.createdBy = QStringLiteral("local-user");
  song.chartUpdatedAt = songInfoLocal(2025, 3, 7, 12, 5);
  song.updatedBy.clear();
  song.updatedDevice.reset();
  rows = songInfoRows(song, std::nullopt, roster);
  EXPECT_EQ(rows[0].value, u"Mar 7, 2025, 9:05 am"_qs);
  EXPECT_EQ(rows[0].detail, u"Local (before the band synced)"_qs);
  EXPECT_EQ(rows[1].value, u"Mar 7, 2025, 12:05 pm"_qs);
  EXPECT_EQ(rows[1].detail, u"Unknown (song predates history)"_qs);
}

TEST(SongInfoRows, AConflictCopyNamesItsOriginal) {
  Song copy = songInfoSong();
  copy.conflictOf = QStringLiteral("s0");
  copy.createdAt = songInfoLocal(2025, 3, 7, 9, 5);
  copy.createdDevice = QStringLiteral("Phone");
  Song original = songInfoSong();
  original.title = QStringLiteral("Sway (first)");
  std::vector<SongInfoRow> rows = songInfoRows(copy, original, {});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].label, u"Split from"_qs);
  EXPECT_EQ(rows[0].value, u"Sway (first)"_qs);
  EXPECT_EQ(rows[0].detail, u"set aside Mar 7, 2025, 9:05 am\non Phone, when two edits met"_qs);
  EXPECT_EQ(rows[1].label, u"Chart by"_qs);
  EXPECT_EQ(rows[1].value, u"A former member  (this copy's chart)"_qs);
  EXPECT_TRUE(rows[1].gapAfter);
  rows = songInfoRows(copy, std::nullopt, {});
  EXPECT_EQ(rows[0].value, u"original no longer in the library"_qs);
  EXPECT_EQ(songInfoValues(rows).size(), 5u);
}

TEST(SongInfoMembers, ReadsTheFirstRosterOnlyWithAFactoryAndAUid) {
  LocalIdentity::resetForTesting();
  auto store = std::make_shared<InMemoryMemberStore>();
  store->addMember(u"b1"_qs, u"u1"_qs, ValueMap{{u"displayName"_qs, Value(u"Ana"_qs)}});
  int made = 0;
  std::function<std::shared_ptr<RemoteMemberStore>()> factory = [&] {
    ++made;
    return store;
  };
  EXPECT_TRUE(runTask(songInfoMembers(factory, u"b1"_qs)).isEmpty()) << "no uid";
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(runTask(songInfoMembers({}, u"b1"_qs)).isEmpty());
  LocalIdentity::instance().setUid(u"u1"_qs);
  const QList<BandMemberInfo> roster = runTask(songInfoMembers(factory, u"b1"_qs));
  ASSERT_EQ(roster.size(), 1);
  EXPECT_EQ(roster.front().displayName, u"Ana"_qs);
  store->failNext(14);
  EXPECT_TRUE(runTask(songInfoMembers(factory, u"b1"_qs)).isEmpty()) << "a failure gives no roster";
  LocalIdentity::resetForTesting();
}

class SongInfoDialogShown : public ::testing::Test {
 protected:
  void SetUp() override {
    home = new QWidget;
    navigator = new Navigator(home, &window);
    window.resize(640, 600);
    navigator->resize(640, 600);
    window.show();
    drainEvents();
  }
  QvDialog* shown() {
    QvDialog* dialog = nullptr;
    pumpUntil([&] {
      auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
      dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
      return dialog && dialog->isVisible();
    });
    return dialog;
  }
  QPushButton* button(QvDialog* dialog, const QString& text) {
    for (QPushButton* found : dialog->surface()->findChildren<QPushButton*>())
      if (found->text() == text) return found;
    return nullptr;
  }
  QWidget window;
  QWidget* home = nullptr;
  Navigator* navigator = nullptr;
};

TEST_F(SongInfoDialogShown, AnOrdinarySongHasNoOpenOriginal) {
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
  SongInfoClosed closed(showSongInfoDialog(home, {}, {}, std::nullopt, songInfoSong()));
  QvDialog* dialog = shown();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->spec().title, u"Song info"_qs);
  EXPECT_FALSE(button(dialog, u"Open original"_qs));
  writeTestImage(window.grab().toImage(), u"ui/chart_view/commands"_qs, u"song_info_dark"_qs);
  QTest::keyClick(dialog, Qt::Key_Return);
  closed.wait();
}

TEST_F(SongInfoDialogShown, OpenOriginalClosesTheDialogFirstAndIsDisabledWithoutOne) {
  new ThemeScope(&window, buildAppTheme(songInfoLightTheme()));
  Song copy = songInfoSong();
  copy.conflictOf = QStringLiteral("s0");
  Song original = songInfoSong();
  original.title = QStringLiteral("Sway (first)");
  bool dialogGoneWhenOpened = false;
  std::function<void()> open = [&] { dialogGoneWhenOpened = !qobject_cast<DialogRoute*>(navigator->currentRoute()); };
  SongInfoClosed closed(showSongInfoDialog(home, {}, open, original, copy));
  QvDialog* dialog = shown();
  ASSERT_TRUE(dialog);
  writeTestImage(window.grab().toImage(), u"ui/chart_view/commands"_qs, u"song_info_conflict_light"_qs);
  QPushButton* openButton = button(dialog, u"Open original"_qs);
  ASSERT_TRUE(openButton);
  QTest::mouseClick(openButton, Qt::LeftButton);
  closed.wait();
  EXPECT_TRUE(dialogGoneWhenOpened);

  SongInfoClosed again(showSongInfoDialog(home, {}, {}, std::nullopt, copy));
  dialog = shown();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(button(dialog, u"Open original"_qs));
  EXPECT_FALSE(button(dialog, u"Open original"_qs)->isEnabled());
  QTest::keyClick(dialog, Qt::Key_Escape);
  again.wait();
}

}  // namespace
}  // namespace qv
