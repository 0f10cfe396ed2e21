/*
 * Turns key events into actions on the loaded player, ahead of the focused widget's own use of
 * them. The constructor registers handle() as an early key handler. For each press, handle() picks
 * the active player, gives way to an open menu, lets playerKeyActionOf choose the action from the
 * key, the focus and the YouTube player's state, and then runs it. It returns true for a key it
 * takes and false for one it leaves alone. Seeks and other coroutine work are started detached, so
 * the handler does not wait for them.
 */
#include "ui/playback/global_player_keys.h"

#include "core/background_task.h"
#include "keyboard/keyboard_state.h"
#include "reference/cloud_players.h"
#include "reference/spotify_trace.h"
#include "settings/video_dock_controllers.h"
#include "ui/playback/play_actions.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPlayerKeySeekStep = 5000ms;

enum class PlayerKeyAction { none, restart, stop, togglePlay, seekBack, seekAhead, cycleSize, flipHidden, watch };

// Climbs from the focused widget through its parents, so focus on an inner part of an editor
// counts too. The nearest editor decides: a read-only one ends the search with false, while a spin
// box counts as editable in any state.
bool isEditableTextField(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget)) return true;
  }
  return false;
}

QString applicationStateText() {
  switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    case Qt::ApplicationSuspended: break;
  }
  return QStringLiteral("paused");
}

QString focusText(const QWidget* focus) {
  if (!focus) return QStringLiteral("none");
  QString text = QString::fromLatin1(focus->metaObject()->className());
  if (!focus->objectName().isEmpty()) text += u'#' + focus->objectName();
  return text;
}

// The table row `event` matches; `repeat` counts as a press for the rows
// that act on repeats.
PlayerKeyAction playerKeyActionOf(const QKeyEvent& event, bool textField, bool youtubeHolds) {
  const int key = event.key();
  const bool repeat = event.isAutoRepeat();
  const bool primary = isPrimaryModifierPressed();
  const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
  // Tested before the seek row below, which does not look at Shift and would otherwise take this
  // key as a seek back. The stop row stands before the play toggle for the same reason.
  if (primary && shift && key == Qt::Key_Left && !textField) return PlayerKeyAction::restart;
  if (!repeat && primary && shift && key == Qt::Key_Space) return PlayerKeyAction::stop;
  if (!repeat && ((primary && key == Qt::Key_Space) || key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay))
    return PlayerKeyAction::togglePlay;
  // In a text field the modified arrows belong to the cursor, so only the media keys seek there.
  if ((primary && key == Qt::Key_Left && !textField) || key == Qt::Key_MediaPrevious) return PlayerKeyAction::seekBack;
  if ((primary && key == Qt::Key_Right && !textField) || key == Qt::Key_MediaNext) return PlayerKeyAction::seekAhead;
  if (!repeat && key == Qt::Key_MediaStop) return PlayerKeyAction::stop;
  // The rows below are plain letters: they must stay typable in text fields, and they act on the
  // YouTube video only.
  if (repeat || textField || !youtubeHolds) return PlayerKeyAction::none;
  if (key == Qt::Key_V) return shift ? PlayerKeyAction::flipHidden : PlayerKeyAction::cycleSize;
  if (key == Qt::Key_W) return PlayerKeyAction::watch;
  return PlayerKeyAction::none;
}

QCoro::Task<> seekByStep(ReferencePlayerController* player, std::chrono::milliseconds step) {
  QCoro::Task<> seeking = seekBy(*player, step);
  co_await std::move(seeking);
}

// Awaits the cycle and drops its bool result, which gives runDetached a task without a value.
QCoro::Task<> cycleVideoSize(VideoSizeController* size) {
  QCoro::Task<bool> cycling = size->cycle();
  co_await std::move(cycling);
}

}  // namespace

GlobalPlayerKeys::GlobalPlayerKeys(GlobalPlayerKeysInputs inputs)
    : inputs_(std::move(inputs)),
      registration_(addEarlyKeyHandler([this](QKeyEvent& event) { return handle(event); })) {}

GlobalPlayerKeys::~GlobalPlayerKeys() = default;

bool GlobalPlayerKeys::handle(QKeyEvent& event) {
  const QEvent::Type type = event.type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  // Logged before any of the checks below, so the trace also shows a Space that no player takes.
  // Repeats and ShortcutOverride events are left out, which gives one entry per press.
  if (type == QEvent::KeyPress && event.key() == Qt::Key_Space && !event.isAutoRepeat() && spotifyTrace5820())
    spotifyTraceLog(QStringLiteral("Space reached the app: primaryFocus=") + focusText(QApplication::focusWidget()) +
                    QStringLiteral(", lifecycle=") + applicationStateText());
  ReferencePlayerController* active = nullptr;
  // The order of the list is the priority: the first player with a track loaded gets the key, and
  // null entries are skipped.
  for (ReferencePlayerController* player : inputs_.players) {
    if (player && player->hasTrackLoaded()) {
      active = player;
      break;
    }
  }
  if (!active) return false;
  if (inputs_.menuOpen && inputs_.menuOpen()) return false;
  const bool textField = isEditableTextField(QApplication::focusWidget());
  // Asked separately from `active`: if another player comes first in the list, V and W still work
  // on the YouTube video.
  const bool youtubeHolds = inputs_.youtube && inputs_.youtube->hasTrackLoaded();
  const PlayerKeyAction action = playerKeyActionOf(event, textField, youtubeHolds);
  if (action == PlayerKeyAction::none) return false;
  // Qt sends ShortcutOverride ahead of the KeyPress to ask whether the key is wanted. It is
  // claimed here without acting; acting on both events would toggle playback twice for one press.
  if (type == QEvent::ShortcutOverride) return true;
  switch (action) {
    case PlayerKeyAction::restart:
      runDetached(active, QStringLiteral("restart"), active->seek(std::chrono::microseconds(0)));
      break;
    // stopAction() returns a callable; the second pair of parentheses runs it.
    case PlayerKeyAction::stop: active->stopAction()(); break;
    case PlayerKeyAction::togglePlay: active->togglePlayPauseAction()(); break;
    case PlayerKeyAction::seekBack:
      runDetached(active, QStringLiteral("seek back"), seekByStep(active, -kPlayerKeySeekStep));
      break;
    case PlayerKeyAction::seekAhead:
      runDetached(active, QStringLiteral("seek ahead"), seekByStep(active, kPlayerKeySeekStep));
      break;
    case PlayerKeyAction::cycleSize:
      // Without a size controller nothing happens, yet the key still counts as handled.
      if (inputs_.videoSize) runDetached(QStringLiteral("video size"), cycleVideoSize(inputs_.videoSize));
      break;
    case PlayerKeyAction::flipHidden:
      if (inputs_.flipVideoHidden) inputs_.flipVideoHidden();
      break;
    case PlayerKeyAction::watch:
      // inputs_.youtube is not null here, because `watch` is chosen only when youtubeHolds is
      // true.
      runDetached(inputs_.youtube, QStringLiteral("watch on YouTube"),
                  watchYoutubeOnYoutube(inputs_.context.data(), *inputs_.youtube));
      break;
    case PlayerKeyAction::none: break;
  }
  return true;
}

}  // namespace qv
