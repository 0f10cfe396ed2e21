// The band chip's status dot, its tooltip and pill, and the hub's sync
// status row in each phase.

#include "ui/band_chip.h"
#include "controls_test_support.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "sync/sync_status_controller.h"
#include "ui/artwork/band_artwork.h"
#include "ui/sync_status_row.h"
#include "ui/widgets/text_button.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kAmber(0xFF, 0xB3, 0x00);
const QColor kRed(0xE5, 0x39, 0x35);

// The starting point for the dot tests: a signed-in cloud band whose idle controller makes the dot
// green, so each case changes only what it is about. The tags in the name must come out unchanged
// in every text.
BandChipData cloudBand(SyncStatusController* status) {
  BandChipData data;
  data.bandName = u"The <b>Late</b> Shift"_s;
  data.isCloudBand = true;
  data.band.id = u"b1"_s;
  data.band.name = data.bandName;
  // Only the pointer is stored, so the caller keeps the controller and must hold it for as long as
  // the data is read.
  data.syncStatus = status;
  return data;
}

// `given` changes the data or the controller of a fresh cloudBand(). A `tooltip` of nullopt means
// that the dot has no tooltip at all, not an empty one.
struct DotCase {
  const char* name;
  std::function<void(BandChipData&, SyncStatusController&)> given;
  QColor color;
  std::optional<QString> tooltip;
};

TEST(BandChipDotTable, TheFirstRuleThatAppliesDecides) {
  const QString erased =
      u"The <b>Late</b> Shift was deleted by its manager. Its songs have been removed from this device."_s;
  // Several rows set two conditions to pin down which is looked at first: with sync off, an erased
  // band gets the erased text, while erased without sync off changes nothing and the dot stays
  // green.
  const std::vector<DotCase> cases = {
      {"sync off and erased", [](BandChipData& d, auto&) { d.unsynced = d.erased = true; }, kGrey, erased},
      {"sync off and deleted by manager", [](BandChipData& d, auto&) { d.unsynced = d.deletedByManager = true; }, kGrey,
       u"Deleted by manager - your copy stays on this device"_s},
      {"sync off", [](BandChipData& d, auto&) { d.unsynced = true; }, kGrey,
       u"No longer synced - kept on this device"_s},
      {"erased without sync off", [](BandChipData& d, auto&) { d.erased = true; }, kGreen, std::nullopt},
      {"signed out, whatever the phase",
       [](BandChipData& d, SyncStatusController& s) {
         // The reported error would make the dot red by itself; grey shows that being signed out
         // is decided before the phase.
         d.signedOut = true;
         s.reportError(u"x"_s, &s);
       },
       kGrey, u"Sync paused - not signed in"_s},
      {"offline", [](auto&, SyncStatusController& s) { s.reportOffline(true, &s); }, kAmber,
       u"Offline - will sync when you're back online"_s},
      {"syncing", [](auto&, SyncStatusController& s) { s.reportSyncing(&s); }, kAmber, std::nullopt},
      {"error", [](auto&, SyncStatusController& s) { s.reportError(u"x"_s, &s); }, kRed, std::nullopt},
      {"paused", [](auto&, SyncStatusController& s) { s.reportPaused(&s); }, kRed, std::nullopt},
      {"idle", [](auto&, auto&) {}, kGreen, std::nullopt},
      {"device-local band", [](BandChipData& d, auto&) { d.isCloudBand = false; }, kGrey, std::nullopt},
      {"no sync on this version", [](BandChipData& d, auto&) { d.syncStatus = nullptr; }, kGrey, std::nullopt},
  };
  for (const DotCase& c : cases) {
    // A new controller for each case keeps one row's phase from reaching the next.
    SyncStatusController status;
    BandChipData data = cloudBand(&status);
    c.given(data, status);
    const BandChipDot dot = bandChipDot(data);
    EXPECT_EQ(dot.color, c.color) << c.name;
    EXPECT_EQ(dot.tooltip, c.tooltip) << c.name;
  }
  EXPECT_EQ(kBandDeletedByManagerNotice(u"Rust"_s), u"Rust was deleted by its manager."_s);
}

class BandChipView : public ControlWindow {};

TEST_F(BandChipView, TheChipNamesCtrlBRedrawsOnAPhaseChangeAndCompactHidesTheName) {
  SyncStatusController status;
  // The two chips differ only in the second argument, which makes a chip compact: no name, and
  // artwork of 36 px in place of 26.
  auto* chip = new BandChip(cloudBand(&status), false, true, 120, {});
  auto* compact = new BandChip(cloudBand(&status), true, true, 120, {});
  column->addWidget(chip, 0, Qt::AlignLeft);
  column->addWidget(compact, 0, Qt::AlignLeft);
  show(300, 140);
  const std::optional<ShortcutTooltipSpec> tip = shortcutTooltipOf(chip);
  ASSERT_TRUE(tip.has_value());
  // The tooltip carries the tags as plain characters.
  EXPECT_EQ(tip->message, u"Band Hub - The <b>Late</b> Shift"_s);
  EXPECT_EQ(tip->shortcut, u"Ctrl+B"_s);
  EXPECT_EQ(chip->height(), 44);
  EXPECT_EQ(chip->artwork()->width(), 26);
  EXPECT_FALSE(compact->showsName());
  EXPECT_TRUE(compact->shownName().isEmpty());
  EXPECT_EQ(compact->artwork()->width(), 36);
  EXPECT_EQ(chip->dot().color, kGreen);
  // No events run between the report and the checks, so the chip has to take up the new phase
  // within the call.
  status.reportOffline(true, &status);
  EXPECT_EQ(chip->dot().color, kAmber);
  // The dot has a tooltip of its own, apart from the chip's, which keeps naming the hub and its
  // shortcut.
  EXPECT_EQ(shortcutTooltipOf(chip->dotView())->message, u"Offline - will sync when you're back online"_s);
  writeTestImage(grab(), u"ui", u"band_chip_compact_and_labelled");
}

TEST_F(BandChipView, TheChipInItsSixDotStates) {
  // Chips hold plain pointers to their controllers. With unique_ptr the controllers stay where
  // they are when the vector grows.
  std::vector<std::unique_ptr<SyncStatusController>> statuses;
  // From top to bottom the dots come out grey, grey, amber, red, red and green, by the rules of
  // the table above.
  const std::vector<std::function<void(BandChipData&, SyncStatusController&)>> states = {
      [](BandChipData& d, auto&) { d.unsynced = d.erased = true; },
      [](BandChipData& d, auto&) { d.signedOut = true; },
      [](auto&, SyncStatusController& s) { s.reportOffline(true, &s); },
      [](auto&, SyncStatusController& s) { s.reportError(u"x"_s, &s); },
      [](auto&, SyncStatusController& s) { s.reportPaused(&s); },
      [](auto&, auto&) {},
  };
  for (const auto& given : states) {
    statuses.push_back(std::make_unique<SyncStatusController>());
    BandChipData data = cloudBand(statuses.back().get());
    given(data, *statuses.back());
    column->addWidget(new BandChip(data, false, true, 120, {}), 0, Qt::AlignLeft);
  }
  show(260, 340);
  writeTestImage(grab(), u"ui", u"band_chip_dot_states");
}

TEST(SyncStatusLookTable, TheShownPhaseAndItsTexts) {
  // A fixed text in place of a real clock keeps the table free of locale and time zone.
  const auto clock = [](const QDateTime&) { return u"2:05 PM"_s; };
  const QDateTime synced = QDateTime(QDate(2024, 3, 1), QTime(14, 5));
  struct Case {
    const char* name;
    SyncPhase phase;
    bool offline;
    bool hold;
    std::optional<QString> error;
    std::optional<QDateTime> syncedAt;
    bool canRetry;
    QString text;
    bool retry;
  };
  // Hold comes before everything, even an error while offline. Offline replaces the text of an
  // idle phase but not that of a paused one, and retry needs both a stopped phase, error or
  // paused, and `canRetry`.
  const std::vector<Case> cases = {
      {"hold + error + offline", SyncPhase::error, true, true, u"x"_s, {}, true, u"Syncing..."_s, false},
      {"idle + offline",
       SyncPhase::idle,
       true,
       false,
       {},
       {},
       true,
       u"Offline - will sync when you're back online"_s,
       false},
      {"idle never synced", SyncPhase::idle, false, false, {}, {}, true, u"Up to date"_s, false},
      {"idle synced", SyncPhase::idle, false, false, {}, synced, true, u"Up to date · synced 2:05 PM"_s, false},
      {"error", SyncPhase::error, false, false, {}, {}, true, u"Sync error"_s, true},
      {"error without retry", SyncPhase::error, false, false, {}, {}, false, u"Sync error"_s, false},
      {"paused", SyncPhase::paused, true, false, {}, {}, true, u"Cloud paused"_s, true},
  };
  for (const Case& c : cases) {
    const SyncStatusLook look = syncStatusLook(c.phase, c.offline, c.hold, c.error, c.syncedAt, c.canRetry, clock);
    EXPECT_EQ(look.text, c.text) << c.name;
    EXPECT_EQ(look.retry, c.retry) << c.name;
  }
  // Without a message of its own an error gets the general reassurance; the next check shows that
  // a given message replaces it whole.
  EXPECT_EQ(syncStatusLook(SyncPhase::error, false, false, {}, {}, false, clock).tooltip,
            u"Sync did not finish. Your changes are safe on this device and Quorvella keeps retrying."_s);
  EXPECT_EQ(syncStatusLook(SyncPhase::error, false, false, u"Quota exceeded"_s, {}, false, clock).tooltip,
            u"Quota exceeded"_s);
}

TEST(SyncStatusClock, FormatsTheLocalTimeOfDayInTheLocale) {
  // The default locale belongs to the whole process, so it is saved here and put back at the end.
  // EXPECT_EQ does not leave the test, so a mismatch still reaches that line.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime local(QDate(2024, 3, 1), QTime(14, 5), Qt::LocalTime);
  // Some locale data puts a narrow no-break space, U+202F, before PM; turning it into a plain
  // space lets both spellings pass.
  EXPECT_EQ(syncStatusClock(local).replace(QChar(0x202F), u' '), u"2:05 PM"_s);
  QLocale::setDefault(saved);
}

class SyncStatusRowView : public ControlWindow {};

TEST_F(SyncStatusRowView, TheRowInItsFivePhasesWithRetryOnlyWhenStopped) {
  std::vector<std::unique_ptr<SyncStatusController>> statuses;
  const std::vector<std::function<void(SyncStatusController&)>> phases = {
      [](SyncStatusController&) {},
      [](SyncStatusController& s) { s.reportSyncing(&s); },
      [](SyncStatusController& s) { s.reportOffline(true, &s); },
      [](SyncStatusController& s) { s.reportError(u"Quota exceeded"_s, &s); },
      [](SyncStatusController& s) { s.reportPaused(&s); },
  };
  std::vector<SyncStatusRow*> rows;
  // All five rows share this counter, so a value of 1 after one click means that no other row's
  // callback ran with it.
  int retried = 0;
  for (const auto& given : phases) {
    statuses.push_back(std::make_unique<SyncStatusController>());
    given(*statuses.back());
    rows.push_back(new SyncStatusRow(
        statuses.back().get(), [&retried] { ++retried; }, false));
    column->addWidget(rows.back());
  }
  // isVisible() is true only once the window is shown, so this comes before the checks on the
  // retry buttons.
  show(420, 220);
  const QStringList texts = {u"Up to date"_s, u"Syncing..."_s, u"Offline - will sync when you're back online"_s,
                             u"Sync error"_s, u"Cloud paused"_s};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i]->textLabel()->text(), texts[i]) << i;
    // Rows 3 and 4, error and paused, are the ones in which sync has stopped; the other three are
    // idle, busy or waiting for a connection.
    EXPECT_EQ(rows[i]->retryButton()->isVisible(), i >= 3) << i;
  }
  // The message goes to the tooltip, while the label keeps the short "Sync error".
  EXPECT_EQ(shortcutTooltipOf(rows[3])->message, u"Quota exceeded"_s);
  rows[3]->retryButton()->click();
  EXPECT_EQ(retried, 1);
  // The row follows its controller after it is built: the label changes inside the report, with no
  // events run.
  statuses[0]->reportError(u"x"_s, statuses[0].get());
  EXPECT_EQ(rows[0]->textLabel()->text(), u"Sync error"_s);
  // Ends the error again, so that the picture does not show two failed rows.
  statuses[0]->reportSynced(statuses[0].get());
  show(420, 220);
  writeTestImage(grab(), u"ui", u"sync_status_row_phases");
}

}  // namespace
