// The start-other-band nudge on the hub: when it shows, its dismissal for
// good, stale answers and the focus it takes back.

#include "band_hub_fixture.h"

#include "core/exit_flag.h"
#include "db/app_database.h"
#include "screens/band_hub/start_other_band_nudge.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "ui/dialog_text.h"
#include "ui/lists/focus_node.h"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

AuthUser member(const QString& uid) {
  AuthUser user;
  user.uid = uid;
  return user;
}

class NudgeTest : public BandHubTest {
 protected:
  // Two cloud bands led by someone else.
  void givenOthersBands() {
    givenBand(u"a"_s, u"Alpha"_s);
    givenBand(u"b"_s, u"Bravo"_s);
    // Only band "a" gets membership rows here; the case of a band the user leads adds its own row
    // for "me" in "b".
    givenMembership(u"a"_s, u"boss"_s, u"Kim"_s, MembershipRole::Leader);
    givenMembership(u"a"_s, u"me"_s, u"Sam"_s, MembershipRole::Member);
    givenActiveBand(u"a"_s);
  }
  QWidget* nudgeRow() const {
    for (auto* row : hub->findChildren<QWidget*>(u"band-hub-nudge"_s))
      if (row->isVisible()) return row;
    return nullptr;
  }
  // Used ahead of checks that something did not happen, where there is no condition to pump for.
  void settle() {
    drainEvents();
    drainEvents();
  }
};

TEST_F(NudgeTest, AMemberOfOthersBandsSeesItAndDismissingHidesItForGood) {
  givenOthersBands();
  auth->user = member(u"me"_s);
  resizeTo(900);
  int started = 0;
  givenHub({.newBand = [&started] { ++started; }});
  pumpUntil([this] { return nudgeRow() != nullptr; });
  ASSERT_NE(nudgeRow(), nullptr);
  snapshot(u"two_pane_with_nudge"_s);
  QTest::mouseClick(nudgeRow(), Qt::LeftButton);
  EXPECT_EQ(started, 1);
  auto* dismiss = nudgeRow()->findChild<QWidget*>(u"band-hub-nudge-dismiss"_s);
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(nudgeRow(), nullptr);
  // The row hides without waiting for the write, so the stored value is awaited separately.
  pumpUntil([this] { return storedSetting(u"start_other_band_nudge_dismissed"_s).has_value(); });
  EXPECT_EQ(storedSetting(u"start_other_band_nudge_dismissed"_s), u"true"_s);

  // A later hub reads the dismissal and never shows it.
  navigator->pop();
  drainEvents();
  givenHub();
  // Waits for the stored dismissal to be read; before that, a missing row would prove nothing.
  pumpUntil([this] { return hub->nudge()->dismissed().has_value(); });
  settle();
  // Still eligible, so it is the dismissal alone that keeps the row away.
  EXPECT_TRUE(hub->nudge()->eligible());
  EXPECT_EQ(nudgeRow(), nullptr);
}

TEST_F(NudgeTest, TheTextStaysOnOneLineCutWithAnEllipsisWhenItDoesNotFit) {
  givenOthersBands();
  auth->user = member(u"me"_s);
  struct Case {
    int width;
    bool cut;
  };
  // The same text is laid out at both widths: 900 has room for all of it, 320 does not.
  for (const Case c : {Case{900, false}, Case{320, true}}) {
    SCOPED_TRACE(c.width);
    resizeTo(c.width);
    givenHub();
    pumpUntil([this] { return nudgeRow() != nullptr; });
    ASSERT_NE(nudgeRow(), nullptr);
    auto* text = nudgeRow()->findChild<DialogElidedLabel*>(u"band-hub-nudge-text"_s);
    ASSERT_NE(text, nullptr);
    const QFontMetrics metrics(text->font());
    EXPECT_LE(metrics.horizontalAdvance(text->text()), text->contentsRect().width());
    // Two wrapped lines would need at least twice the font's height, so with a height of 17 the
    // label must stay below 34.
    EXPECT_LT(text->height(), 2 * metrics.height()) << "one line";
    // Assistive tools get the whole sentence even when the shown text is cut.
    EXPECT_EQ(text->accessibleName(), text->fullText());
    if (c.cut) {
      EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << text->text().toStdString();
      // The ellipsis is a single UTF-16 unit, so chopping one leaves the kept part, which must be
      // the start of the full text.
      EXPECT_TRUE(text->fullText().startsWith(text->text().chopped(1)));
      snapshot(u"narrow_nudge_cut"_s);
    } else {
      EXPECT_EQ(text->text(), text->fullText());
    }
    // Closes this hub before the next width builds its own.
    navigator->pop();
    drainEvents();
  }
}

// `given` runs on the fixture after the user is reset and before the hub is built.
struct NeverCase {
  const char* name;
  std::function<void(NudgeTest&)> given;
};

TEST_F(NudgeTest, NeverForASignedOutUserALocalBandOrABandTheUserLeads) {
  // The cases build on each other: only the user is reset between them, while added rows stay. The
  // last case thus still has the local band "l" from the second, so the order matters when adding
  // one.
  const std::vector<NeverCase> cases = {
      {"signed out", [](NudgeTest&) {}},
      {"a local band",
       [](NudgeTest& t) {
         t.auth->user = member(u"me"_s);
         t.givenBand(u"l"_s, u"Local"_s, u"LOCAL1"_s);
       }},
      {"a band the user leads",
       [](NudgeTest& t) {
         t.auth->user = member(u"me"_s);
         t.givenMembership(u"b"_s, u"me"_s, u"Sam"_s, MembershipRole::Leader);
       }},
  };
  givenOthersBands();
  for (const NeverCase& c : cases) {
    auth->user.reset();
    c.given(*this);
    givenHub();
    settle();
    EXPECT_FALSE(hub->nudge()->eligible()) << c.name;
    EXPECT_EQ(nudgeRow(), nullptr) << c.name;
    navigator->pop();
    drainEvents();
  }
}

TEST_F(NudgeTest, AnAnswerForAnOlderKeyIsDroppedAndNothingShowsBeforeTheDismissalIsRead) {
  givenOthersBands();
  QWidget host(window.get());
  int changes = 0;
  // Stands alone without a hub, so nothing reads the dismissal until the test calls
  // loadDismissed().
  StartOtherBandNudge nudge(&host, repositories, [&changes] { ++changes; });
  QList<Band> bands;
  for (const QString& id : {u"a"_s, u"b"_s}) bands << *runTask(repositories->bands().getById(id));
  nudge.maybeRecompute(member(u"me"_s), bands);
  // Replaces the key before the event loop has run for the first request, so an answer for "me"
  // would come too late to count.
  nudge.maybeRecompute(std::nullopt, bands);
  settle();
  EXPECT_FALSE(nudge.eligible());
  nudge.forceRecompute(member(u"me"_s), bands);
  pumpUntil([&nudge] { return nudge.eligible(); });
  EXPECT_TRUE(nudge.eligible());
  // Being eligible is not enough: until the dismissal is read, a nudge the user dismissed could
  // flash up.
  EXPECT_FALSE(nudge.shows());
  nudge.loadDismissed();
  pumpUntil([&nudge] { return nudge.dismissed().has_value(); });
  // No dismissal is stored, so the finished read lets the eligible nudge show.
  EXPECT_TRUE(nudge.shows());
}

TEST_F(NudgeTest, AFocusedRowThatTurnsIneligibleTakesTheFocusBackWhenItShowsAgain) {
  givenOthersBands();
  auth->user = member(u"me"_s);
  givenHub();
  pumpUntil([this] { return nudgeRow() != nullptr; });
  // The only focus request in the test. When the user comes back, the focus has to return without
  // another one.
  hub->nudge()->focusNode()->requestFocus();
  drainEvents();
  ASSERT_TRUE(hub->nudge()->focusNode()->hasFocus());
  givenUser(std::nullopt);
  settle();
  EXPECT_EQ(nudgeRow(), nullptr);
  givenUser(member(u"me"_s));
  pumpUntil([this] { return nudgeRow() != nullptr; });
  settle();
  EXPECT_TRUE(hub->nudge()->focusNode()->hasFocus());
}

TEST_F(NudgeTest, TheDismissalReadIsAbandonedAtExit) {
  QWidget host(window.get());
  StartOtherBandNudge nudge(&host, repositories, {});
  // The flag is raised before the database closes, so the read that fails on the closed database
  // falls within the exit.
  setExitInFlight();
  runTask(database().close());
  CapturedStderr log;
  nudge.loadDismissed();
  settle();
  const QString written = log.finish();
  EXPECT_TRUE(written.contains(u"exit: band hub nudge read abandoned"_s)) << written.toStdString();
  // An abandoned read leaves the dismissal unknown rather than counting it as not dismissed.
  EXPECT_FALSE(nudge.dismissed().has_value());
}

}  // namespace
