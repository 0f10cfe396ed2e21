// The stage view's keys and its help rows.

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "screens/stage/performance_screen_state.h"

#include <QKeyEvent>

namespace qv::detail {
namespace {

// Compares the key alone and ignores modifiers, so callers that care about them test them
// separately.
bool stageKeyIs(const QKeyEvent& event, std::initializer_list<int> keys) {
  return std::find(keys.begin(), keys.end(), event.key()) != keys.end();
}

ShortcutEntry stageHelpRow(QString keys, QString description, bool gesture = false) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  entry.gesture = gesture;
  return entry;
}

}  // namespace

// Decides without acting, which handleKey does afterwards. The first matching test wins, so their
// order matters. passOn leaves the key to others, while nothing uses it up without any effect.
StageKeyAction decideStageKey(const QKeyEvent& event, const StageKeyContext& context) {
  if (event.type() != QEvent::KeyPress) return StageKeyAction::passOn;
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  const bool alt = mods.testFlag(Qt::AltModifier);
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  const bool meta = mods.testFlag(Qt::MetaModifier);
  const int key = event.key();
  // Alt with an arrow must be caught before the plain arrows, whose test ignores modifiers;
  // further down, Alt+Right would turn the page instead of changing the song. The same goes for
  // Ctrl+Up and Ctrl+Down.
  if (key == Qt::Key_Left && alt) return StageKeyAction::previousSong;
  if (key == Qt::Key_Right && alt) return StageKeyAction::nextSong;
  if (key == Qt::Key_Down && ctrl) return StageKeyAction::highlightNext;
  if (key == Qt::Key_Up && ctrl) return StageKeyAction::highlightPrevious;
  // Modifiers not caught above make no difference here, so Shift+Down and Ctrl+PageDown turn the
  // page as well.
  if (stageKeyIs(event, {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Right})) return StageKeyAction::turnForward;
  if (stageKeyIs(event, {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Left})) return StageKeyAction::turnBack;
  if (stageKeyIs(event, {Qt::Key_Home, Qt::Key_End})) {
    // Shift is allowed, the other modifiers are not. Before the chart is laid out there is no
    // attached scroll area for handleKey to scroll, so the key is passed on.
    return ctrl || alt || meta || !context.chartLaidOut ? StageKeyAction::passOn : StageKeyAction::scrollKey;
  }
  if (stageKeyIs(event, {Qt::Key_Return, Qt::Key_Enter})) {
    if (!context.sidebarShown) return StageKeyAction::passOn;
    // With the sidebar open, Enter is used up even when there is nowhere to go: without a cursor,
    // or with the cursor on the current song. While song 2 is current, a cursor at 2 does nothing
    // and one at 4 jumps.
    if (!context.sidebarCursor || *context.sidebarCursor == context.currentIndex) return StageKeyAction::nothing;
    return StageKeyAction::jumpToHighlight;
  }
  if (stageKeyIs(event, {Qt::Key_Escape, Qt::Key_F5})) return StageKeyAction::leave;
  if (key == Qt::Key_F1) return StageKeyAction::help;
  // Many layouts have plus as Shift with the equals key, so both key codes count and Shift isn't
  // needed.
  if (stageKeyIs(event, {Qt::Key_Equal, Qt::Key_Plus})) return ctrl ? StageKeyAction::nothing : StageKeyAction::enlarge;
  if (key == Qt::Key_Minus) return ctrl ? StageKeyAction::nothing : StageKeyAction::shrink;
  // Modifiers are not tested, so 0 and Ctrl+0 both reset, as the help row promises.
  if (key == Qt::Key_0) return StageKeyAction::resetSize;
  if (key == Qt::Key_S) {
    // Outside a set there is nothing to list, yet S is still used up.
    return ctrl || !context.hasPlayContext ? StageKeyAction::nothing : StageKeyAction::toggleSidebar;
  }
  if (key == Qt::Key_H) return StageKeyAction::toggleChords;
  if (key == Qt::Key_C) return StageKeyAction::toggleComments;
  if (key == Qt::Key_P) {
    return ctrl || shift || alt || meta ? StageKeyAction::nothing : StageKeyAction::togglePaperStage;
  }
  if (key == Qt::Key_M) return StageKeyAction::toggleMetronome;
  if (key == Qt::Key_F) {
    // With Ctrl, Alt or Meta, F is left to other handlers, whereas P with a modifier is used up.
    // Shift selects the other flash action.
    if (ctrl || alt || meta) return StageKeyAction::passOn;
    return shift ? StageKeyAction::switchBeatFlash : StageKeyAction::toggleFlash;
  }
  // A chart that fits the viewport has nothing to scroll, so this key and the two speed pairs
  // below are used up without effect.
  if (key == Qt::Key_A) return context.chartFits ? StageKeyAction::nothing : StageKeyAction::toggleAutoscroll;
  // Qt reports the shifted character as the key, so Shift+comma arrives as Key_Less on layouts
  // that pair the two. Listing both makes the key work with or without Shift.
  if (stageKeyIs(event, {Qt::Key_Comma, Qt::Key_BracketLeft, Qt::Key_Less})) {
    return context.chartFits ? StageKeyAction::nothing : StageKeyAction::slower;
  }
  if (stageKeyIs(event, {Qt::Key_Period, Qt::Key_BracketRight, Qt::Key_Greater})) {
    return context.chartFits ? StageKeyAction::nothing : StageKeyAction::faster;
  }
  // Space has no action but counts as handled, so it isn't passed on.
  if (key == Qt::Key_Space) return StageKeyAction::nothing;
  return StageKeyAction::passOn;
}

// pdfShown changes only the wording of the rows for + / - and 0, because a PDF zooms where a text
// chart changes its letter size. These rows are plain text, not derived from decideStageKey, so a
// changed key has to be edited in both places.
std::vector<ShortcutEntry> performanceShortcutEntries(bool pdfShown) {
  return {
      stageHelpRow(QStringLiteral("PgDn / Right / Down"),
                   QStringLiteral("Turn the page; at the end, next song in the set")),
      stageHelpRow(QStringLiteral("PgUp / Left / Up"),
                   QStringLiteral("Turn back; at the top, previous song in the set")),
      stageHelpRow(altCombo(QStringLiteral("Left")) + QStringLiteral(" / ") + altCombo(QStringLiteral("Right")),
                   QStringLiteral("Previous / next song in the set")),
      stageHelpRow(QStringLiteral("Home / End"), QStringLiteral("Jump to top / bottom")),
      stageHelpRow(QStringLiteral("Tap edges / center"), QStringLiteral("Edges turn pages; center toggles clean stage"),
                   true),
      stageHelpRow(QStringLiteral("A"), QStringLiteral("Play/pause autoscroll")),
      stageHelpRow(QStringLiteral("< / >"), QStringLiteral("Autoscroll slower/faster")),
      stageHelpRow(QStringLiteral("+ / -"),
                   pdfShown ? QStringLiteral("Zoom in/out (also pinch)") : QStringLiteral("Bigger/smaller text")),
      stageHelpRow(QStringLiteral("0 / ") + primaryCombo(QStringLiteral("0")),
                   pdfShown ? QStringLiteral("Fit to width") : QStringLiteral("Auto-fit text")),
      stageHelpRow(QStringLiteral("H"), QStringLiteral("Show/Hide chords")),
      stageHelpRow(QStringLiteral("C"), QStringLiteral("Show/Hide comments")),
      stageHelpRow(QStringLiteral("S"), QStringLiteral("Show/Hide setlist")),
      stageHelpRow(QStringLiteral("P"), QStringLiteral("Paper stage: white page for daylight")),
      stageHelpRow(QStringLiteral("Ctrl+Up / Ctrl+Down"),
                   QStringLiteral("Move setlist highlight (opens the sidebar first)")),
      stageHelpRow(QStringLiteral("Enter"), QStringLiteral("Jump to highlighted song (sidebar open)")),
      stageHelpRow(QStringLiteral("M"), QStringLiteral("Metronome (starts with the count-in from Settings)")),
      stageHelpRow(QStringLiteral("F"), QStringLiteral("Beat flash on/off")),
      stageHelpRow(QStringLiteral("Shift+F"), QStringLiteral("Beat flash: Flash / Flash + bar")),
      stageHelpRow(QStringLiteral("F1"), QStringLiteral("This help")),
      stageHelpRow(QStringLiteral("Esc or F5"), QStringLiteral("Exit Performance Mode")),
  };
}

// Copies out what decideStageKey needs, so that the decision never touches the screen state.
// Outside a set currentIndex falls back to 0, and hasPlayContext tells that apart from the first
// song of a set.
StageKeyContext PerformanceScreenState::keyContext() const {
  StageKeyContext context;
  const SetlistPlayContext* play = playContext();
  context.hasPlayContext = play != nullptr;
  context.sidebarShown = sidebarShown_;
  context.sidebarCursor = sidebarCursor_;
  context.currentIndex = play ? play->index() : 0;
  context.chartLaidOut = scrollPosition_.attached();
  context.chartFits = chartFitsViewport_;
  return context;
}

// Returns true when the key is used up and false when it should travel on. Each case returns, so
// the line after the switch is reached only by a value that no case names.
bool PerformanceScreenState::handleKey(const QKeyEvent& event) {
  const StageKeyAction action = decideStageKey(event, keyContext());
  switch (action) {
    case StageKeyAction::passOn: return false;
    case StageKeyAction::nothing: return true;
    case StageKeyAction::previousSong: playthrough_->goPrevious(); return true;
    case StageKeyAction::nextSong: playthrough_->goNext(); return true;
    case StageKeyAction::highlightNext: navigateSidebarHighlight(1); return true;
    case StageKeyAction::highlightPrevious: navigateSidebarHighlight(-1); return true;
    // The repeat flag goes along so that pageTurn can tell a held key from a fresh press.
    case StageKeyAction::turnForward: pageTurn(PageTurnDirection::advance, event.isAutoRepeat()); return true;
    case StageKeyAction::turnBack: pageTurn(PageTurnDirection::back, event.isAutoRepeat()); return true;
    // Here the scroll handler's own result decides whether the key counts as used. The area is
    // attached, since decideStageKey chooses this action only then.
    case StageKeyAction::scrollKey: return chartScrollKeyHandler(scrollPosition_.area(), event);
    // Reached only with the sidebar shown and its cursor set to a song other than the current one.
    case StageKeyAction::jumpToHighlight: jumpToIndex(sidebarCursorIndex()); return true;
    case StageKeyAction::leave: leave(); return true;
    case StageKeyAction::help: showHelp(); return true;
    case StageKeyAction::enlarge: enlargeChart(1); return true;
    case StageKeyAction::shrink: enlargeChart(-1); return true;
    case StageKeyAction::resetSize: resetToAutoFit(); return true;
    case StageKeyAction::toggleSidebar: toggleSidebar(); return true;
    case StageKeyAction::toggleChords: toggleChords(); return true;
    case StageKeyAction::toggleComments: toggleComments(); return true;
    case StageKeyAction::togglePaperStage: togglePaperStage(); return true;
    case StageKeyAction::toggleMetronome: metronome_->toggleMetronome(); return true;
    case StageKeyAction::switchBeatFlash:
      // The work is handed to runDetached, and the key counts as handled without looking at the
      // outcome.
      runDetached(this, QStringLiteral("beat flash style"), metronome_->switchBeatFlash());
      return true;
    case StageKeyAction::toggleFlash:
      runDetached(this, QStringLiteral("beat flash"), metronome_->toggleFlash());
      return true;
    case StageKeyAction::toggleAutoscroll: autoscroller().toggle(); return true;
    // Slower takes the factor above 1 and faster the one below, as for a duration and not a speed.
    // They are reciprocals, 1.25 times 0.8 being 1.
    case StageKeyAction::slower: autoscroller().nudge(1.25); return true;
    case StageKeyAction::faster: autoscroller().nudge(0.8); return true;
  }
  return false;
}

}  // namespace qv::detail
