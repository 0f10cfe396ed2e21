/*
 * Feeds key events straight into a GlobalPlayerKeys handler and checks two results: whether the
 * key was taken, and what reached the players' log or the flip counter. The fixture wires the
 * handler to one recording player, a menu flag and a real window with a text field, so a test sets
 * the scene by holding a track, opening the menu or moving the focus. The event loop is drained
 * after a key is handled, so that work it started has run before the log is read.
 */
#include "ui/playback/global_player_keys.h"

#include "fakes/fake_keyboard_state.h"
#include "recording_cloud_players.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Once held, it stands at 20 s of a 200 s track. Seeks are logged in milliseconds, so a step back
// of 5 s reads as 15000.
class KeysTestYoutube final : public PlayActionsPlayer<YoutubePlayerController> {
 public:
  using PlayActionsPlayer::PlayActionsPlayer;
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return songId_; }
  QCoro::Task<> seek(std::chrono::microseconds position) override {
    log_ << QStringLiteral("youtube: seek %1").arg(position.count() / 1000);
    co_return;
  }
  void hold() {
    songId_ = u"song-1"_s;
    progress_.publish({.position = 20s, .duration = 200s});
  }
};

class GlobalPlayerKeysTest : public testing::Test {
 protected:
  // The field is a child of the window, so a test can put the focus in a text field while the
  // handler's context stays the same.
  GlobalPlayerKeysTest() {
    window.resize(300, 200);
    field = new QLineEdit(&window);
    window.show();
    window.setFocus();
  }
  // Sends a key press (or its override query) through the handler.
  bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false,
             QEvent::Type type = QEvent::KeyPress) {
    // The fake keyboard and the event carry the same modifiers, so the result doesn't depend on
    // which of the two the handler asks.
    keyboard.held = modifiers;
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    const bool taken = keys.handle(event);
    drainEvents();
    return taken;
  }

  FakeKeyboardState keyboard;
  ScopedKeyboardState keyboardScope{keyboard};
  QStringList log;
  KeysTestYoutube youtube{log, u"youtube"_s};
  bool menuOpen = false;
  int flips = 0;
  QWidget window;
  QLineEdit* field = nullptr;
  // Declared last because its inputs point at the player, the window and, through the lambdas, the
  // flag and the counter. Members are destroyed in reverse order, so the handler goes before the
  // things it points at.
  GlobalPlayerKeys keys{GlobalPlayerKeysInputs{.players = {&youtube},
                                               .youtube = &youtube,
                                               .videoSize = nullptr,
                                               .flipVideoHidden = [this] { ++flips; },
                                               .menuOpen = [this] { return menuOpen; },
                                               .context = &window}};
};

}  // namespace

TEST_F(GlobalPlayerKeysTest, NothingIsTakenWithoutATrackOrWhileTheMenuIsOpen) {
  EXPECT_FALSE(press(Qt::Key_Space, Qt::ControlModifier));
  // From here a track is held, so the second refusal of the same chord comes from the open menu
  // alone.
  youtube.hold();
  menuOpen = true;
  EXPECT_FALSE(press(Qt::Key_Space, Qt::ControlModifier));
  EXPECT_TRUE(log.isEmpty());
}

// Each row is sent twice, first as Qt's ShortcutOverride query and then as the real press. Both
// must give the same answer, but the query must leave the log empty.
TEST_F(GlobalPlayerKeysTest, TransportKeysTable) {
  youtube.hold();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    bool inField;
    bool taken;
    QString logged;
  };
  // Seeks start from the 20 s that hold() publishes: 5 s back gives 15000, 5 s on gives 25000, and
  // Ctrl+Shift+Left gives 0. The fake's seek() publishes no new position, so one row doesn't shift
  // the next. A repeat is refused for the toggle but taken for the seek. In a field the Ctrl+arrow
  // keys are left to text editing, while the toggle and the media keys still work.
  const Case cases[] = {
      {Qt::Key_Space, Qt::ControlModifier, false, false, true, u"youtube: toggle"_s},
      {Qt::Key_Space, Qt::ControlModifier, true, false, false, {}},  // held: toggles once
      {Qt::Key_Space, Qt::ControlModifier, false, true, true, u"youtube: toggle"_s},
      {Qt::Key_Left, Qt::ControlModifier, true, false, true, u"youtube: seek 15000"_s},
      {Qt::Key_Right, Qt::ControlModifier, false, false, true, u"youtube: seek 25000"_s},
      {Qt::Key_Left, Qt::ControlModifier, false, true, false, {}},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, false, false, true, u"youtube: seek 0"_s},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, false, true, false, {}},
      {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, false, false, true, u"youtube: toggle"_s},
      {Qt::Key_MediaPrevious, Qt::NoModifier, false, true, true, u"youtube: seek 15000"_s},
      {Qt::Key_V, Qt::NoModifier, false, true, false, {}},  // types "v" in a field
      {Qt::Key_V, Qt::NoModifier, false, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("key %1 mods %2 repeat %3 field %4")
                     .arg(c.key)
                     .arg(int(c.modifiers))
                     .arg(c.repeat)
                     .arg(c.inField)
                     .toStdString());
    if (c.inField)
      field->setFocus();
    else
      window.setFocus();
    log.clear();
    EXPECT_EQ(press(c.key, c.modifiers, c.repeat, QEvent::ShortcutOverride), c.taken);
    EXPECT_TRUE(log.isEmpty()) << "the override query acts on nothing";
    EXPECT_EQ(press(c.key, c.modifiers, c.repeat), c.taken);
    // A row with nothing to log expects an empty list, not a list holding one empty string.
    EXPECT_EQ(log, c.logged.isEmpty() ? QStringList{} : QStringList{c.logged});
  }
}

// Shift+V goes to the flip callback and not to a player, so it shows in the counter, and the log
// holds just the stop.
TEST_F(GlobalPlayerKeysTest, ShiftVFlipsAndCtrlShiftSpaceStopsEvenInAField) {
  youtube.hold();
  EXPECT_TRUE(press(Qt::Key_V, Qt::ShiftModifier));
  EXPECT_EQ(flips, 1);
  field->setFocus();
  EXPECT_TRUE(press(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(log, QStringList{u"youtube: stop"_s});
  EXPECT_FALSE(press(Qt::Key_V, Qt::ShiftModifier));
}

// The fixture's player holds nothing here, so it has no video and V, Shift+V and W pass through.
// The track is in the second player of the list, and the transport keys must find it there.
TEST_F(GlobalPlayerKeysTest, WithoutAVideoTheVideoKeysPassAndTheOtherKeysDriveThePlayerHoldingATrack) {
  ActionsSpotify other{log, u"other"_s};
  runTask(other.load({}, u"song-2"_s, {}, u"track"_s));
  // Loading writes a line of its own; clearing it leaves just what the keys cause.
  log.clear();
  GlobalPlayerKeys keysOverTwo{GlobalPlayerKeysInputs{.players = {&youtube, &other},
                                                      .youtube = &youtube,
                                                      .videoSize = nullptr,
                                                      .flipVideoHidden = [this] { ++flips; },
                                                      .menuOpen = [] { return false; },
                                                      .context = &window}};
  // Does the work of press(), which is bound to the fixture's own handler and can't reach this
  // one.
  const auto pressOverTwo = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    keyboard.held = modifiers;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    const bool taken = keysOverTwo.handle(event);
    drainEvents();
    return taken;
  };
  EXPECT_FALSE(pressOverTwo(Qt::Key_V));
  EXPECT_FALSE(pressOverTwo(Qt::Key_V, Qt::ShiftModifier));
  EXPECT_FALSE(pressOverTwo(Qt::Key_W));
  EXPECT_EQ(flips, 0);
  EXPECT_TRUE(pressOverTwo(Qt::Key_Space, Qt::ControlModifier));
  // The stop clears the song id, so the toggle chord that was taken a moment ago finds no holder
  // below.
  EXPECT_TRUE(pressOverTwo(Qt::Key_MediaStop));
  EXPECT_EQ(log, (QStringList{u"other: toggle"_s, u"other: stop"_s}));
  EXPECT_FALSE(pressOverTwo(Qt::Key_Space, Qt::ControlModifier)) << "nothing holds a track now";
}
