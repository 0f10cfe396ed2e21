/*
 * Exercises the transport bar in two ways: the width budget that decides which parts fit, and the
 * live widget driven by fake players. Budget cases call transportBudget with plain numbers. Widget
 * cases make a player hold a song, build a bar through the fixture, then look up its children by
 * object name or send them mouse and wheel events. Seeks and volume changes come back as lines in
 * a shared log, while scrub values go round through the bar's inputs. A new build deletes the bar
 * before it, so pointers into the old bar end there.
 */
#include "ui/playback/transport_bar.h"

#include "dock_test_players.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/metrics/text_width.h"
#include "ui/playback/format_duration.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/keyline_mark.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// A local-audio-like player: with volume, the track length as told.
class VolumePlayer final : public ReferencePlayerController {
 public:
  // The second argument is ignored. The log is kept by reference, so it must outlive the player.
  VolumePlayer(QStringList& log, QString) : log_(log) {}
  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return songId_; }
  // There is no paused state: the player counts as playing from the first `hold` on, and `stop`
  // does not change that.
  bool isPlaying() const override { return songId_.has_value(); }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return true; }
  bool reportsTrackLength() const override { return lengthKnown; }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  // Logs the level with two decimals, then publishes it with muted false, even for level 0. A bar
  // that reads as muted at 0 must therefore go by the level.
  QCoro::Task<> setVolume(double level) override {
    log_ << QStringLiteral("volume %1").arg(level, 0, 'f', 2);
    volume_.publish({.level = level, .muted = false});
    co_return;
  }
  // Logs whole milliseconds, so 70 s becomes "seek 70000". The published position does not move; a
  // test does that with `progress`.
  QCoro::Task<> seek(std::chrono::microseconds position) override {
    log_ << QStringLiteral("seek %1").arg(position.count() / 1000);
    co_return;
  }
  // Starts at 67 s, which the label shows as 1:07, whatever the duration. Progress and volume are
  // published before `changed` goes out, so a listener that reads them on the signal finds the new
  // values.
  void hold(std::chrono::microseconds duration) {
    songId_ = u"Evening song"_s;
    progress_.publish({.position = 67s, .duration = duration});
    volume_.publish({.level = 0.6, .muted = false});
    Q_EMIT changed();
  }
  void progress(std::chrono::microseconds position) {
    progress_.publish({.position = position, .duration = duration()});
  }
  // Tells the bar whether the duration counts. `hold` publishes a duration even when this is
  // false.
  bool lengthKnown = true;

 private:
  QStringList& log_;
  std::optional<QString> songId_;
};

class TransportBarTest : public testing::Test {
 protected:
  // Theme and font are in place before a bar is built, because the width budget depends on text
  // measured in that font.
  TransportBarTest() {
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::warmUp));
    window.setFont(testFont(14));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height, so a bar added after it sits at the bottom of the
    // window.
    layout->addStretch(1);
  }
  // Deletes the old bar first, so the layout holds one at a time, then shows the window at `width`
  // and drains events so that geometry is settled when the caller reads it. The bar keeps the
  // player's address, so the player has to outlive its use.
  qv::detail::TransportBar& build(ReferencePlayerController& player, int width, bool docked, bool hidden = false) {
    delete bar;
    bar = new qv::detail::TransportBar(
        qv::detail::TransportBarInputs{
            .player = &player,
            .videoDocked = docked,
            .videoHidden = hidden,
            .sizeLabel = u"Large"_s,
            .nextSizeLabel = u"Small"_s,
            .scrub = std::nullopt,
            .setScrub =
                [this](std::optional<double> value) {
                  // Plays the owner's part: records the value and hands it back on a copy of the
                  // current inputs, which leaves the other inputs as they were.
                  scrubs.push_back(value);
                  if (bar) {
                    qv::detail::TransportBarInputs next = bar->inputs();
                    next.scrub = value;
                    bar->setInputs(std::move(next));
                  }
                },
            .seek = [this, &player](std::chrono::microseconds position) { runTask(player.seek(position)); },
            .cycleSize = [this] { ++cycles; },
            .flipHidden = [this] { ++flips; },
            .formatTime = formatDuration},
        &window);
    window.layout()->addWidget(bar);
    window.resize(width, 120);
    window.show();
    drainEvents();
    return *bar;
  }
  // Gives "message | shortcut". A missing widget and a missing tooltip have texts of their own, so
  // a failed comparison tells which it was. An empty shortcut leaves the separator at the end, as
  // in "Mute | ".
  QString tooltip(const QString& name) const {
    QWidget* widget = bar->row()->findChild<QWidget*>(name);
    if (!widget) return u"<none>"_s;
    const std::optional<ShortcutTooltipSpec> spec = shortcutTooltipOf(widget);
    return spec ? spec->message + u" | "_s + spec->shortcut : u"<no tooltip>"_s;
  }
  // Asks whether the widget would show if the bar did. A widget that does not exist counts as not
  // shown, so a false answer covers both hidden and absent.
  bool shown(const QString& name) const {
    QWidget* widget = bar->row()->findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(bar);
  }
  // Needs a built bar, since it measures in the font of that bar's title label.
  qreal labelFontWidth(const QString& text) const {
    return measureTextWidth(text, bar->titleLabel()->font(), TextScaler::none(), true);
  }

  QWidget window;
  qv::detail::TransportBar* bar = nullptr;
  // Declared before the two players, which refer to it and are destroyed first.
  QStringList log;
  VolumePlayer local{log, u"local"_s};
  DockYoutube youtube{log, u"youtube"_s};
  // Scrub values in the order the bar sent them; an empty one means the drag is over.
  std::vector<std::optional<double>> scrubs;
  int cycles = 0;
  int flips = 0;
};

}  // namespace

TEST(TransportBudget, DropsTheLabelThenRestartThenTheSizeButton) {
  struct Case {
    qreal width;
    qreal label;
    bool docked;
    bool volume;
    TransportLabel shown;
    bool restart;
    bool size;
    // The row can be wider than the bar: at 300, docked and with volume, the parts that stay need
    // 384.
    qreal row;
  };
  // Local audio at 400: 272 buttons + 104 leaves 24, a label of 16 or less.
  // Docked at 400: no label, no restart (324 + 104 > 400), the size stays.
  // Docked at 360: the size goes too, the row is 360.
  const std::vector<Case> cases{
      {400, 16, false, true, TransportLabel::full, true, false, 400},
      {400, 17, false, true, TransportLabel::none, true, false, 400},
      {400, 60, true, false, TransportLabel::none, false, true, 400},
      {360, 60, true, false, TransportLabel::none, false, false, 360},
      {300, 60, true, true, TransportLabel::none, false, false, 384},
      {900, 100, true, true, TransportLabel::full, true, true, 900},
  };
  for (const Case& c : cases) {
    // One width serves for both the full and the compact label. If the full one does not fit,
    // neither does the compact one, so these cases give full or none.
    const TransportBudget budget = transportBudget(c.width, c.label, c.label, c.docked, c.volume);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(budget.label, c.shown);
    EXPECT_EQ(budget.restart, c.restart);
    EXPECT_EQ(budget.sizeButton, c.size);
    EXPECT_EQ(budget.rowWidth, c.row);
  }
  // The compact label when the full one does not fit.
  const TransportBudget compact = transportBudget(500, 120, 40, false, true);
  // 500 less 272 for buttons and 104 leaves 124. The full label needs 120 + 8 = 128 and fails; the
  // compact one needs 40 + 8 = 48 and fits.
  EXPECT_EQ(compact.label, TransportLabel::compact);
  EXPECT_EQ(compact.labelWidth, 48);
}

TEST(TransportBudget, WidestTimesAndDurations) {
  // Digits turn into 8 and their number follows the duration, with at least one for the minutes.
  // Room kept for this text is enough while the time runs: 120:00 becomes 888:88.
  EXPECT_EQ(widestTimeText(75min), u"88:88"_s);
  EXPECT_EQ(widestTimeText(3min + 7s), u"8:88"_s);
  EXPECT_EQ(widestTimeText(0s), u"8:88"_s);
  EXPECT_EQ(widestTimeText(120min), u"888:88"_s);
  EXPECT_EQ(formatDuration(3min + 7s), u"3:07"_s);
  EXPECT_EQ(formatDuration(12min + 40s), u"12:40"_s);
  EXPECT_EQ(formatDuration(75min), u"75:00"_s);
}

TEST_F(TransportBarTest, ALocalTrackAt400KeepsRestartAndShowsALabelOnlyWhenItMeasures16OrLess) {
  local.hold(3min + 7s);
  build(local, 400, false);
  EXPECT_TRUE(shown(u"transport-restart"_s));
  EXPECT_TRUE(shown(u"transport-volume"_s));
  // Whether the text fits in 16 depends on the font, so the expectation is measured here and not
  // written as a constant.
  const bool labelFits = labelFontWidth(u"8:88"_s) <= 16;
  EXPECT_EQ(bar->timeLabel() != nullptr, labelFits);
  writeTestImage(bar->grab().toImage(), u"ui/playback", u"transport_local_400");

  build(youtube, 400, true);
  youtube.hold();
  drainEvents();
  EXPECT_EQ(bar->timeLabel(), nullptr);
  EXPECT_FALSE(shown(u"transport-restart"_s));
  EXPECT_TRUE(shown(u"transport-size"_s));
  EXPECT_FALSE(shown(u"transport-volume"_s));
  writeTestImage(bar->grab().toImage(), u"ui/playback", u"transport_docked_400");

  build(youtube, 360, true);
  EXPECT_FALSE(shown(u"transport-size"_s));
  EXPECT_TRUE(shown(u"transport-hide"_s));
  EXPECT_EQ(bar->row()->width(), 360);
  writeTestImage(bar->grab().toImage(), u"ui/playback", u"transport_docked_360");
}

TEST_F(TransportBarTest, AWideBarMeasuresTheLongestTimeAndShowsTheFullLabel) {
  local.hold(75min);
  build(local, 900, false);
  ASSERT_NE(bar->timeLabel(), nullptr);
  // Room is kept for the widest text, not for the current one: "1:07 / 75:00" gets the width of
  // "88:88 / 88:88" plus 8.
  EXPECT_EQ(bar->budget().labelWidth, labelFontWidth(u"88:88 / 88:88"_s) + 8);
  EXPECT_EQ(bar->timeLabel()->text(), u"1:07 / 75:00"_s);
  EXPECT_TRUE(bar->slider()->isEnabled());
  // The slider counts in milliseconds, so 75 minutes make 4500000.
  EXPECT_EQ(bar->slider()->maximum(), 75 * 60 * 1000);
  EXPECT_EQ(bar->titleLabel()->text(), u"Evening song"_s);
  writeTestImage(bar->grab().toImage(), u"ui/playback", u"transport_local_wide");

  youtube.hold();
  build(youtube, 900, true, true);
  EXPECT_TRUE(bar->chevron()->flipped());
  EXPECT_EQ(tooltip(u"transport-hide"_s), u"Show video | Shift+V"_s);
  writeTestImage(bar->grab().toImage(), u"ui/playback", u"transport_docked_hidden_wide");
}

TEST_F(TransportBarTest, WithoutATrackLengthTheTimeIsUnknownAndSeekingIsOff) {
  // `hold` still passes 30 s below, yet the time stays unknown: the player's word on the track
  // length decides, not the duration it publishes.
  local.lengthKnown = false;
  local.hold(30s);
  build(local, 900, false);
  ASSERT_NE(bar->timeLabel(), nullptr);
  EXPECT_EQ(bar->timeLabel()->text(), u"--:--"_s);
  EXPECT_FALSE(bar->slider()->isEnabled());
  EXPECT_FALSE(bar->button(u"transport-back"_s)->isEnabled());
  EXPECT_FALSE(bar->button(u"transport-ahead"_s)->isEnabled());
  EXPECT_TRUE(bar->button(u"transport-play-pause"_s)->isEnabled());
  EXPECT_TRUE(bar->button(u"transport-stop"_s)->isEnabled());
}

TEST_F(TransportBarTest, EveryButtonNamesItsKeys) {
  youtube.hold();
  build(youtube, 900, true);
  const std::vector<std::pair<QString, QString>> expected{
      {u"transport-restart"_s, u"Restart track | Ctrl+Shift+Left"_s},
      {u"transport-back"_s, u"Skip back | Ctrl+Left"_s},
      {u"transport-play-pause"_s, u"Pause | Ctrl+Space"_s},
      {u"transport-ahead"_s, u"Skip ahead | Ctrl+Right"_s},
      {u"transport-stop"_s, u"Stop | Ctrl+Shift+Space"_s},
      {u"transport-size"_s, u"Video size: Large - next Small | V"_s},
      {u"transport-hide"_s, u"Hide video | Shift+V"_s},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(tooltip(name), text) << name.toStdString();
  EXPECT_FALSE(bar->chevron()->flipped());
  runTask(youtube.stop());
  youtube.hold();
  // The two callbacks just count and leave the inputs alone, so one click must give exactly one
  // call.
  QTest::mouseClick(bar->row()->findChild<QWidget*>(u"transport-size"_s), Qt::LeftButton);
  QTest::mouseClick(bar->row()->findChild<QWidget*>(u"transport-hide"_s), Qt::LeftButton);
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(flips, 1);

  local.hold(3min);
  build(local, 900, false);
  // The volume button has no shortcut, so nothing follows the separator.
  EXPECT_EQ(tooltip(u"transport-volume"_s), u"Mute | "_s);
  runTask(local.setVolume(0));
  EXPECT_EQ(tooltip(u"transport-volume"_s), u"Unmute | "_s);
  EXPECT_EQ(bar->volume()->button()->glyph(), PlaybackGlyph::volumeOff);
}

TEST_F(TransportBarTest, TheSliderSeeksOnceAtTheEndOfTheDrag) {
  local.hold(100s);
  build(local, 900, false);
  QSlider* slider = bar->slider();
  // The drag goes from a quarter over the half to three quarters of the track, about 75 s of 100
  // s.
  const QPoint start(slider->width() / 4, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(slider, QPoint(slider->width() / 2, slider->height() / 2));
  QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  drainEvents();
  // While the button is down, movement shows up as scrub values and no seek reaches the player.
  EXPECT_TRUE(log.filter(u"seek"_s).isEmpty());
  ASSERT_GE(scrubs.size(), 2u);
  // 70 s is near the dragged 75 s but not equal to it, so a slider that followed progress would be
  // caught.
  local.progress(70s);
  EXPECT_NE(slider->value(), 70000) << "a drag is not moved by progress";
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 3 / 4, slider->height() / 2));
  drainEvents();
  ASSERT_EQ(log.filter(u"seek"_s).size(), 1);
  // The last scrub value is empty, which ends the drag and lets progress move the slider again.
  EXPECT_EQ(scrubs.back(), std::nullopt);
}

TEST_F(TransportBarTest, AWheelStepMovesTheVolumeBy5Hundredths) {
  local.hold(100s);
  build(local, 900, false);
  QWidget* button = bar->volume()->button();
  const QPointF at(button->width() / 2.0, button->height() / 2.0);
  // 120 is one notch of a common wheel in Qt's units. The first event goes down from the 0.60 set
  // by `hold`, to 0.55; the second goes up from the level published after the first.
  QWheelEvent down(at, button->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(button, &down);
  drainEvents();
  QWheelEvent up(at, button->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QCoreApplication::sendEvent(button, &up);
  drainEvents();
  EXPECT_EQ(log.filter(u"volume"_s), (QStringList{u"volume 0.55"_s, u"volume 0.60"_s}));
}

TEST(ChevronMarkTest, PointsDownUnlessFlipped) {
  QWidget host;
  new ThemeScope(&host, buildAppTheme(AppThemeChoice::warmUp));
  auto* chevron = new ChevronMark(40, false, &host);
  // Renders without the window background onto a transparent image, so the alpha of a pixel tells
  // whether the mark itself covers it.
  const auto inked = [&](int x, int y) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    chevron->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(image.pixel(x, y)) > 128;
  };
  // The drawing box is 20 high, from 10 to 30: the tip at the bottom centre.
  EXPECT_TRUE(inked(20, 28));
  EXPECT_FALSE(inked(20, 12));
  chevron->setFlipped(true);
  EXPECT_TRUE(inked(20, 12));
  EXPECT_FALSE(inked(20, 28));
}
