// The About tab's reports switch and build-information footer.
#include "ui/settings_dialog/about_tab.h"

#include "analytics/reports_preference.h"
#include "fakes/in_memory_preferences_store.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "settings_widget_window.h"
#include "support/run_task.h"
#include "ui/form_controls.h"
#include "ui/widgets/environment_chip.h"
#include "ui/widgets/focus_ring.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// Drives the reports switch and the build-information footer in a shown window and checks texts,
// pixel positions, accessibility and callbacks. Both fixtures add one widget to the window's
// column and only record what it reports, so a test can tell a reported wish from a changed value.
// The switch reads a preference over an in-memory store that is set up afresh for each test. The
// footer gets its build information either at once or later through setBuildInfo, with an empty
// optional standing for the loading state.
BuildInfo sampleBuild() {
  return {.version = u"1.2.3"_s, .buildNumber = u"417"_s, .commit = u"abc1234"_s, .date = u"2026-03-07"_s};
}

class ReportsRow : public test::SettingsWidgetWindow {
 protected:
  // The in-memory store is installed before the preference is built on processPreferences(), so a
  // value stored by one test does not carry over to the next.
  void SetUp() override {
    SettingsWidgetWindow::SetUp();
    setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>());
    reports = std::make_unique<ReportsPreference>(processPreferences());
  }
  // The callback only records the value and never stores it; the tests about unchanged and outside
  // changes depend on that.
  ReportsSettingsRow* add(bool focused = false) {
    row = new ReportsSettingsRow(*reports, focused, [this](bool value) { changes.push_back(value); });
    column->addWidget(row);
    column->addStretch(1);
    return row;
  }
  // Valid only after add(), as row is null until then.
  QCheckBox* box() const { return row->checkboxRow()->checkBox(); }

  std::unique_ptr<ReportsPreference> reports;
  ReportsSettingsRow* row = nullptr;
  std::vector<bool> changes;
};

TEST_F(ReportsRow, ShowsTheSwitchWithItsLabelAndKey) {
  add(true);
  show(560, 200);
  EXPECT_TRUE(box()->isChecked()) << "on until switched off";
  const auto spec = shortcutTooltipOf(row->checkboxRow());
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->message, u"Share anonymous usage and crash reports"_s);
  EXPECT_EQ(spec->shortcut, u"Space"_s);
  EXPECT_TRUE(row->checkboxRow()->ring()->isFocused()) << "the dialog's focused row shows its ring";
  const auto* label = row->checkboxRow()->findChild<QLabel*>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), u"Share anonymous usage and crash reports"_s);
  // A label wrapped onto two lines would be about twice the font height, so two pixels of slack
  // are enough to tell the cases apart.
  EXPECT_LE(label->height(), label->fontMetrics().height() + 2) << "one line, not wrapped";
  test::writeTestImage(settledGrab(), u"ui/settings", u"reports_row_focused");
  // Keyboard focus on the box and the dialog's row focus are both taken away, so neither can keep
  // the ring lit.
  box()->clearFocus();
  row->setFocusedRow(false);
  EXPECT_FALSE(row->checkboxRow()->ring()->isFocused());
}

TEST_F(ReportsRow, AClickReportsTheNewValueAndChangesNothingItself) {
  add();
  show(560, 200);
  QTest::mouseClick(box(), Qt::LeftButton);
  EXPECT_EQ(changes, std::vector<bool>{false});
  // The click has already flipped the box and reported false, yet the preference is still on,
  // because storing is left to whoever receives the callback.
  EXPECT_TRUE(reports->value());
}

TEST_F(ReportsRow, FollowsAChangeMadeElsewhereAtOnce) {
  add();
  show(560, 200);
  // A QCoro task starts running when it is called, up to its first suspension. Keeping it in a
  // variable lets the box be checked at that point, before runTask takes the write to its end.
  QCoro::Task<> storing = reports->store(false);
  EXPECT_FALSE(box()->isChecked()) << "before the write ends";
  test::runTask(std::move(storing));
  test::runTask(reports->store(true));
  EXPECT_TRUE(box()->isChecked());
}

class Footer : public test::SettingsWidgetWindow {
 protected:
  // Passing std::nullopt for info gives the footer as it looks while loading. Env::Prod is the
  // default because it shows no environment chip beside the title.
  BuildInfoFooter* add(std::optional<BuildInfo> info, Env env = Env::Prod, bool focused = false) {
    footer = new BuildInfoFooter(std::move(info), env, focused, [this] { ++copies; });
    column->addWidget(footer);
    column->addStretch(1);
    return footer;
  }
  QWidget* byName(const QString& name) const { return footer->findChild<QWidget*>(name); }
  // The name has to belong to a QLabel inside the footer, since the result is used directly.
  QString text(const QString& name) const { return footer->findChild<QLabel*>(name)->text(); }

  BuildInfoFooter* footer = nullptr;
  int copies = 0;
};

// An empty build number drops its whole part, separator included, instead of leaving a bare \"CI\"
// at the end. No build information gives an empty string.
TEST(BuildInfoDetails, TheIdentityLineWithoutItsVersion) {
  EXPECT_EQ(buildInfoDetails(sampleBuild()), u"abc1234 · 2026-03-07 · CI 417"_s);
  BuildInfo local = sampleBuild();
  local.buildNumber.clear();
  EXPECT_EQ(buildInfoDetails(local), u"abc1234 · 2026-03-07"_s);
  EXPECT_EQ(buildInfoDetails(std::nullopt), QString());
}

TEST_F(Footer, WhileLoadingItShowsAnEllipsisAndCannotCopy) {
  add(std::nullopt);
  show(560, 200);
  EXPECT_EQ(text(u"build-info-version"_s), u"Quorvella™ v…"_s);
  EXPECT_TRUE(byName(u"build-info-details"_s)->isHidden());
  EXPECT_FALSE(footer->copyButton()->isEnabled());
  EXPECT_EQ(footer->line()->cursor().shape(), Qt::ArrowCursor);
  // Screen readers still find a button while loading, but a disabled one, so the control does not
  // change its role when the data arrives.
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(footer->line());
  EXPECT_EQ(line->role(), QAccessible::Button);
  EXPECT_TRUE(line->state().disabled);
  // The line and the button each take clicks, so both are tried before the counter is expected to
  // be 0.
  QTest::mouseClick(footer->line(), Qt::LeftButton);
  QTest::mouseClick(footer->copyButton(), Qt::LeftButton);
  EXPECT_EQ(copies, 0);
  test::writeTestImage(settledGrab(), u"ui/settings", u"build_info_loading");
}

TEST_F(Footer, LoadedWideItIsOneThirtyPixelLine) {
  add(std::nullopt, Env::Prod, true);
  show(560, 200);
  // Starting from the loading state proves that the same footer fills in its text, enables copying
  // and changes the cursor in place.
  footer->setBuildInfo(sampleBuild());
  // The longer text changes the label widths, so the layout has to run again before positions are
  // compared.
  column->activate();
  QApplication::processEvents();
  EXPECT_FALSE(footer->isNarrow());
  EXPECT_EQ(text(u"build-info-version"_s), u"Quorvella™ v1.2.3"_s);
  // On one line the details bring their own leading separator, as they follow the title directly.
  EXPECT_EQ(text(u"build-info-details"_s), u" · abc1234 · 2026-03-07 · CI 417"_s);
  EXPECT_EQ(footer->line()->height(), 30);
  EXPECT_EQ(footer->copyButton()->size(), QSize(26, 26));
  EXPECT_EQ(footer->copyButton()->iconSize(), QSize(22, 22));
  EXPECT_TRUE(footer->copyButton()->isEnabled());
  EXPECT_EQ(footer->line()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(footer->findChild<EnvironmentChip*>()) << "no chip on prod";
  const QLabel* title = footer->titleView();
  const QLabel* details = footer->detailsView();
  EXPECT_EQ(details->y(), title->y());
  EXPECT_GE(details->x(), title->x() + title->width());
  // x plus width is the first pixel after the details, so the difference is the gap itself.
  EXPECT_EQ(footer->copyButton()->x() - (details->x() + details->width()), 6);
  EXPECT_TRUE(footer->ring()->isFocused());
  EXPECT_EQ(footer->ring()->objectName(), u"build-info-focus"_s);
  EXPECT_TRUE(byName(u"build-info-footer-line"_s));
  test::writeTestImage(settledGrab(), u"ui/settings", u"build_info_wide_prod");
}

TEST_F(Footer, TheWholeLineIsOneCopyButton) {
  add(sampleBuild());
  show(560, 200);
  QAccessibleInterface* line = QAccessible::queryAccessibleInterface(footer->line());
  EXPECT_EQ(line->role(), QAccessible::Button);
  EXPECT_EQ(line->text(QAccessible::Name), u"Copy version info"_s);
  EXPECT_FALSE(line->state().disabled);
  // The tooltip belongs to a widget of its own around the line, not to the line or the button.
  const auto spec = shortcutTooltipOf(byName(u"build-info-tooltip"_s));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->message, u"Copy version info"_s);
  EXPECT_EQ(spec->shortcut, u"Space"_s);
  EXPECT_TRUE(spec->preferBelow);
  // The three clicks land on the title, near the right end of the line and on the button. A total
  // of 3 shows that each counts once: labels let the click through, and the button's click is not
  // counted again by the line.
  QTest::mouseClick(footer->titleView(), Qt::LeftButton);
  QTest::mouseClick(footer->line(), Qt::LeftButton, {}, QPoint(footer->line()->width() - 2, 5));
  QTest::mouseClick(footer->copyButton(), Qt::LeftButton);
  EXPECT_EQ(copies, 3);
}

TEST_F(Footer, OnStgTheChipFollowsTheTitleAfterFivePixels) {
  add(sampleBuild(), Env::Stg);
  show(560, 200);
  const auto* chip = footer->findChild<EnvironmentChip*>();
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->text(), u"STG"_s);
  EXPECT_TRUE(chip->isVisible());
  EXPECT_EQ(chip->x() - (footer->titleView()->x() + footer->titleView()->width()), 5);
  test::writeTestImage(settledGrab(), u"ui/settings", u"build_info_wide_stg");
}

// 500 pixels is narrow while the 560 used by the other tests is wide, so the switch lies between
// the two. Stacking raises the line from 30 to 48 pixels.
TEST_F(Footer, NarrowTheDetailsStandUnderTheTitleWithoutTheSeparator) {
  add(sampleBuild(), Env::Stg);
  show(500, 200);
  EXPECT_TRUE(footer->isNarrow());
  EXPECT_EQ(footer->line()->height(), 48);
  EXPECT_EQ(text(u"build-info-details"_s), u"abc1234 · 2026-03-07 · CI 417"_s);
  const QLabel* title = footer->titleView();
  const QLabel* details = footer->detailsView();
  EXPECT_EQ(details->x(), title->x());
  EXPECT_GE(details->y(), title->y() + title->height());
  // 26 is the button's width, so the sum is its right edge.
  EXPECT_EQ(footer->copyButton()->x() + 26, footer->line()->width()) << "the button ends the line";
  test::writeTestImage(settledGrab(), u"ui/settings", u"build_info_narrow_stg");

  // Widening the same footer must undo everything the narrow form changed: the height, the place
  // of the details and their missing separator.
  window->resize(700, 200);
  QApplication::processEvents();
  EXPECT_FALSE(footer->isNarrow());
  EXPECT_EQ(text(u"build-info-details"_s), u" · abc1234 · 2026-03-07 · CI 417"_s);
  EXPECT_EQ(footer->line()->height(), 30);
}

}  // namespace
}  // namespace qv
