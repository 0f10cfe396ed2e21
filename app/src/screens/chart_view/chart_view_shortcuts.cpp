// The chart view's shortcut rows, in the order the help lists them, and
// the action of its Delete key.

#include "screens/chart_view/chart_view_shortcuts.h"

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "menu/menu_states.h"
#include "menu/settings_commands.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_view_state.h"
#include "ui/foundation/band_scope.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace qv {
namespace detail {

// Walks up from the focused widget, because focus can sit on a child inside a text control. The
// nearest text control decides and the walk stops there: a read-only line edit gives false even
// inside an editable parent. No focus gives false.
bool focusInEditableText(const QWidget* focus) {
  for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  }
  return false;
}

// While the caret is in an editable field, Delete belongs to the text and must not start deleting
// the song.
bool DeleteSongAction::isEnabled() const { return !focusInEditableText(QApplication::focusWidget()); }

namespace {

// These are the headings rows are grouped under in the help. printCommand spells "Song" out
// itself, so a change here has to be made there too.
const QString kChartSongGroup = QStringLiteral("Song");
const QString kChartDisplayGroup = QStringLiteral("Display");
const QString kChartPlaybackGroup = QStringLiteral("Playback");
const QString kChartTempoGroup = QStringLiteral("Tempo");
const QString kChartNavigationGroup = QStringLiteral("Navigation");

// Has no Alt parameter; the rows that need Alt build their KeyActivator directly.
KeyActivator chartKey(Qt::Key key, bool ctrl = false, bool shift = false) {
  return KeyActivator{.key = key, .ctrl = ctrl, .shift = shift};
}

// A row that runs `run` on the state while it lives.
ShortcutEntry chartRow(std::vector<KeyActivator> keys, QString label, QString description, const QString& group,
                       QPointer<ChartViewScreenState> state, std::function<void(ChartViewScreenState&)> run) {
  ShortcutEntry entry;
  entry.activators = std::move(keys);
  entry.keysLabel = std::move(label);
  entry.description = std::move(description);
  entry.helpSection = group;
  // Goes together with `callback` below: the row carries its own code, unlike the rows of
  // chartIntentRow.
  entry.intent = CallbackIntent;
  // The check is made at each key press, not when the row is built, since an entry can outlive the
  // state it was built from.
  entry.callback = [state, run = std::move(run)] {
    if (state && state->isMounted()) run(*state);
  };
  return entry;
}

// Carries an intent and no callback. What happens is decided by the action that chartViewActions
// registers for that intent, so an intent used here needs an entry there.
ShortcutEntry chartIntentRow(std::vector<KeyActivator> keys, QString label, QString description, const QString& group,
                             Intent intent) {
  ShortcutEntry entry;
  entry.activators = std::move(keys);
  entry.keysLabel = std::move(label);
  entry.description = std::move(description);
  entry.helpSection = group;
  entry.intent = intent;
  return entry;
}

// Has no keys and no intent: it is text for the help. It describes in one line a pair of keys
// whose working rows are hidden.
ShortcutEntry chartHelpRow(QString label, QString description, const QString& group) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(label);
  entry.description = std::move(description);
  entry.helpSection = group;
  return entry;
}

// For a row whose key must work without a help line of its own; in this list each hidden pair is
// followed by a chartHelpRow that describes both keys.
ShortcutEntry hiddenRow(ShortcutEntry entry) {
  entry.hidden = true;
  return entry;
}

// The test is stored and asked later, so it follows changes in rights. Conditions tested with a
// plain `if` in buildShortcutEntries are fixed until the rows are built again.
ShortcutEntry shownWhen(ShortcutEntry entry, std::function<bool()> test) {
  entry.enabledWhen = std::move(test);
  return entry;
}

}  // namespace

// True when there is a neighbour list to move through, either the set being played or the library
// sequence. It decides whether the Alt+Left and Alt+Right rows exist.
bool ChartViewScreenState::steps() const { return playContext() || playthrough_->librarySequence().has_value(); }

// The keys of the rows that the menu's steppers share.
std::vector<KeyActivator> chartTransposeUpKeys() {
  // Depending on the keyboard layout, Shift with the = key arrives as Equal or as Plus, so both
  // are bound.
  return {chartKey(Qt::Key_Equal, false, true), chartKey(Qt::Key_Plus, false, true)};
}
// The same pairing for the minus key, which with Shift can arrive as Underscore.
std::vector<KeyActivator> chartTransposeDownKeys() {
  return {chartKey(Qt::Key_Minus, false, true), chartKey(Qt::Key_Underscore, false, true)};
}
// Equal and Plus are each bound with and without Shift, four combinations, so the key works
// whether or not the layout needs Shift to type a plus.
std::vector<KeyActivator> chartCapoUpKeys() {
  return {chartKey(Qt::Key_Equal, true), chartKey(Qt::Key_Equal, true, true), chartKey(Qt::Key_Plus, true),
          chartKey(Qt::Key_Plus, true, true)};
}
std::vector<KeyActivator> chartCapoDownKeys() { return {chartKey(Qt::Key_Minus, true)}; }
// The plus and minus keys serve three jobs told apart by modifiers alone: none changes the size,
// Shift transposes and Ctrl moves the capo. Adding a Shift variant here would clash with the
// transpose keys.
std::vector<KeyActivator> chartEnlargeKeys() { return {chartKey(Qt::Key_Equal), chartKey(Qt::Key_Plus)}; }
std::vector<KeyActivator> chartShrinkKeys() { return {chartKey(Qt::Key_Minus)}; }

// Builds the whole list afresh, in help order. `pdf`, `inSet` and steps() are read once, so they
// shape the rows and labels until the next build; ChartViewScreen::rebuild asks for one whenever
// the state changes. The const_cast is needed because the rows later call methods that change the
// state.
std::vector<ShortcutEntry> ChartViewScreenState::buildShortcutEntries() const {
  QPointer<ChartViewScreenState> self(const_cast<ChartViewScreenState*>(this));
  QWidget* context = &screen_;
  const bool pdf = pdfShown();
  const bool inSet = playContext() != nullptr;
  // Asks canEdit() each time the row is tested, and answers no once the state is gone.
  auto editor = [self] { return self && self->canEdit(); };
  std::vector<ShortcutEntry> rows;
  // Depends on the right to edit setlists, not on the right to edit this song, so a reader of the
  // song may still have it.
  rows.push_back(shownWhen(chartRow({chartKey(Qt::Key_F6)}, QStringLiteral("F6"), QStringLiteral("Add to setlist..."),
                                    kChartSongGroup, self, [](auto& s) { s.addCurrentSongToSetlist(); }),
                           [self] { return self && canEditSetlistsOf(&self->screen()); }));
  rows.push_back(shownWhen(chartIntentRow({chartKey(Qt::Key_E)}, QStringLiteral("E"), QStringLiteral("Edit this song"),
                                          kChartSongGroup, EditItemIntent),
                           editor));
  // Goes through the intent, not a callback, so that DeleteSongAction::isEnabled can refuse while
  // text is being edited.
  ShortcutEntry remove = chartIntentRow({chartKey(Qt::Key_Delete)}, QStringLiteral("Delete"),
                                        QStringLiteral("Delete this song"), kChartSongGroup, DeleteSongIntent);
  // Holding the key down must not ask for the deletion again and again. front() is valid because
  // the row was just built with exactly one activator.
  remove.activators.front().includeRepeats = false;
  rows.push_back(shownWhen(std::move(remove), editor));
  // Someone without the right to edit the song can still open the key editor while playing a set.
  rows.push_back(
      shownWhen(chartRow({chartKey(Qt::Key_K)}, QStringLiteral("K"), QStringLiteral("Open key editor"), kChartSongGroup,
                         self, [](auto& s) { runDetached(&s, QStringLiteral("key dialog"), s.openKeyDialog()); }),
                [self] { return self && (self->canEdit() || self->playContext()); }));
  // Transposing, capo, saving them and copying work on the text chart, so a PDF gets no such rows
  // and their keys stay unbound.
  if (!pdf) {
    rows.push_back(chartRow(chartTransposeUpKeys(), QStringLiteral("Shift +"), QStringLiteral("Transpose up"),
                            kChartSongGroup, self, [](auto& s) { s.transpose(1); }));
    rows.push_back(chartRow(chartTransposeDownKeys(), QStringLiteral("Shift -"), QStringLiteral("Transpose down"),
                            kChartSongGroup, self, [](auto& s) { s.transpose(-1); }));
    rows.push_back(chartRow(chartCapoUpKeys(), QStringLiteral("Ctrl +"), QStringLiteral("Capo up"), kChartSongGroup,
                            self, [](auto& s) { s.changeCapo(1); }));
    rows.push_back(chartRow(chartCapoDownKeys(), QStringLiteral("Ctrl -"), QStringLiteral("Capo down"), kChartSongGroup,
                            self, [](auto& s) { s.changeCapo(-1); }));
    // The same key saves to the setlist while a set is played and to the song otherwise; the label
    // is chosen at build time to match.
    rows.push_back(shownWhen(chartRow({primaryActivator(Qt::Key_S)}, primaryCombo(QStringLiteral("S")),
                                      inSet ? QStringLiteral("Save transpose/capo to this setlist")
                                            : QStringLiteral("Save transpose/capo to song"),
                                      kChartSongGroup, self,
                                      [](auto& s) {
                                        // The row is enabled by the right to save, not by there
                                        // being something to save, so pressing it with nothing
                                        // changed ends here without a write.
                                        if (s.transposeCapoDirty())
                                          runDetached(&s, QStringLiteral("save transpose/capo"), s.saveTransposeCapo());
                                      }),
                             [self] { return self && self->canSaveTransposeCapo(); }));
    // Told apart from the plain C row further down, which toggles comments, by the primary
    // modifier alone.
    rows.push_back(chartRow({primaryActivator(Qt::Key_C)}, primaryCombo(QStringLiteral("C")),
                            QStringLiteral("Copy chart to clipboard"), kChartSongGroup, self,
                            [](auto& s) { runDetached(&s, QStringLiteral("copy chart"), s.copyToClipboard()); }));
  }
  // Stays for PDF charts too. Reusing the menu's command keeps label, key and behaviour the same
  // in both places; the cast is there because printCommand is not const.
  rows.push_back(const_cast<ChartViewScreenState*>(this)->printCommand().toShortcutEntry(context));
  rows.push_back(chartRow({chartKey(Qt::Key_F5)}, QStringLiteral("F5"),
                          QStringLiteral("Perform (fullscreen stage view)"), kChartSongGroup, self,
                          [](auto& s) { s.perform(); }));
  // This callback checks that the state exists but, unlike chartRow, not that it is mounted.
  rows.push_back(standardSettingsShortcutEntry(context, settings_, [self] {
    if (self) runDetached(self, QStringLiteral("chart view settings closed"), self->reloadAfterSettingsClosed());
  }));
  // The text-only display rows form their own block, apart from the one above, to keep the help
  // order.
  if (!pdf) {
    rows.push_back(chartRow({chartKey(Qt::Key_H)}, QStringLiteral("H"), QStringLiteral("Show/Hide chords"),
                            kChartDisplayGroup, self, [](auto& s) { s.toggleChords(); }));
    rows.push_back(chartRow({chartKey(Qt::Key_C)}, QStringLiteral("C"), QStringLiteral("Show/Hide comments"),
                            kChartDisplayGroup, self, [](auto& s) { s.toggleComments(); }));
    rows.push_back(chartRow({chartKey(Qt::Key_N)}, QStringLiteral("N"), QStringLiteral("Show/Hide notes"),
                            kChartDisplayGroup, self, [](auto& s) { s.toggleNotes(); }));
  }
  // The same call serves both kinds of chart, with 1 for larger and -1 for smaller; just the
  // wording differs. The visible help line for the pair follows below.
  rows.push_back(hiddenRow(chartRow(chartEnlargeKeys(), QStringLiteral("+"),
                                    pdf ? QStringLiteral("Zoom in") : QStringLiteral("Bigger text"), kChartDisplayGroup,
                                    self, [](auto& s) { s.enlargeChart(1); })));
  rows.push_back(hiddenRow(chartRow(chartShrinkKeys(), QStringLiteral("-"),
                                    pdf ? QStringLiteral("Zoom out") : QStringLiteral("Smaller text"),
                                    kChartDisplayGroup, self, [](auto& s) { s.enlargeChart(-1); })));
  rows.push_back(chartHelpRow(
      QStringLiteral("+ / -"),
      pdf ? QStringLiteral("Zoom in/out (also pinch, or Ctrl+scroll)") : QStringLiteral("Bigger/smaller text"),
      kChartDisplayGroup));
  // Bound both plain and with the primary modifier, and the label names both.
  rows.push_back(chartRow({chartKey(Qt::Key_0), primaryActivator(Qt::Key_0)},
                          QStringLiteral("0 / ") + primaryCombo(QStringLiteral("0")),
                          pdf ? QStringLiteral("Fit to width") : QStringLiteral("Auto-fit text"), kChartDisplayGroup,
                          self, [](auto& s) { s.resetToAutoFit(); }));
  if (!pdf) {
    rows.push_back(chartRow({chartKey(Qt::Key_D)}, QStringLiteral("D"),
                            QStringLiteral("Show/Hide chord help (fingering diagrams)"), kChartDisplayGroup, self,
                            [](auto& s) { s.toggleChordHelp(); }));
    rows.push_back(chartRow({chartKey(Qt::Key_I)}, QStringLiteral("I"), QStringLiteral("Switch chord help instrument"),
                            kChartDisplayGroup, self, [](auto& s) { s.cycleChordHelpInstrument(); }));
    // The primary modifier separates these from plain arrow keys; the argument is a direction, -1
    // for up and 1 for down.
    rows.push_back(hiddenRow(chartRow({primaryActivator(Qt::Key_Up)}, primaryCombo(QStringLiteral("Up")),
                                      QStringLiteral("Scroll chord help up"), kChartDisplayGroup, self,
                                      [](auto& s) { s.scrollChordHelp(-1); })));
    rows.push_back(hiddenRow(chartRow({primaryActivator(Qt::Key_Down)}, primaryCombo(QStringLiteral("Down")),
                                      QStringLiteral("Scroll chord help down"), kChartDisplayGroup, self,
                                      [](auto& s) { s.scrollChordHelp(1); })));
    rows.push_back(chartHelpRow(QStringLiteral("Ctrl+Up / Ctrl+Down"), QStringLiteral("Scroll chord help up/down"),
                                kChartDisplayGroup));
  }
  // Play and pause go through intents that chartViewActions maps to invokePlayer and, for the
  // Shift row, invokeSecondaryPlayer.
  rows.push_back(chartIntentRow({chartKey(Qt::Key_Space)}, QStringLiteral("Space"),
                                QStringLiteral("Play/pause this song's reference (file, YouTube, Spotify)"),
                                kChartPlaybackGroup, TogglePlaybackIntent));
  rows.push_back(chartIntentRow({chartKey(Qt::Key_Space, false, true)}, QStringLiteral("Shift+Space"),
                                QStringLiteral("Play this song's next reference source"), kChartPlaybackGroup,
                                ToggleSecondaryPlaybackIntent));
  // The sign gives the direction and the number the seconds. Left and Right with Alt are separate
  // rows that change the song.
  rows.push_back(chartRow({chartKey(Qt::Key_Left)}, QStringLiteral("Left"),
                          QStringLiteral("Seek the reference track back 5s"), kChartPlaybackGroup, self,
                          [](auto& s) { s.seekReferenceBy(-5); }));
  rows.push_back(chartRow({chartKey(Qt::Key_Right)}, QStringLiteral("Right"),
                          QStringLiteral("Seek the reference track forward 5s"), kChartPlaybackGroup, self,
                          [](auto& s) { s.seekReferenceBy(5); }));
  rows.push_back(chartRow({chartKey(Qt::Key_M)}, QStringLiteral("M"),
                          QStringLiteral("Metronome (starts with the count-in from Settings)"), kChartTempoGroup, self,
                          [](auto& s) { s.metronome().toggleMetronome(); }));
  // Toggling and switching the flash return tasks, so they are run detached, while the metronome
  // toggle above is a plain call.
  rows.push_back(chartRow({chartKey(Qt::Key_F)}, QStringLiteral("F"), QStringLiteral("Beat flash on/off"),
                          kChartTempoGroup, self,
                          [](auto& s) { runDetached(&s, QStringLiteral("beat flash"), s.metronome().toggleFlash()); }));
  rows.push_back(chartRow({chartKey(Qt::Key_F, false, true)}, QStringLiteral("Shift+F"),
                          QStringLiteral("Beat flash: Flash / Flash + bar"), kChartTempoGroup, self, [](auto& s) {
                            runDetached(&s, QStringLiteral("beat flash style"), s.metronome().switchBeatFlash());
                          }));
  rows.push_back(chartRow({chartKey(Qt::Key_T)}, QStringLiteral("T"), QStringLiteral("Tap tempo trainer"),
                          kChartTempoGroup, self,
                          [](auto& s) { runDetached(&s, QStringLiteral("tempo dialog"), s.openTempoDialog()); }));
  rows.push_back(chartRow({chartKey(Qt::Key_Home)}, QStringLiteral("Home"), QStringLiteral("Jump to chart top"),
                          kChartNavigationGroup, self, [](auto& s) { s.jumpToChartTop(); }));
  rows.push_back(chartRow({chartKey(Qt::Key_End)}, QStringLiteral("End"), QStringLiteral("Jump to chart bottom"),
                          kChartNavigationGroup, self, [](auto& s) { s.jumpToChartBottom(); }));
  // A chart that fits the viewport has nothing to scroll, so the key is ignored. The test runs at
  // the key press, because text size and window size can change without new rows.
  rows.push_back(chartRow({chartKey(Qt::Key_A)}, QStringLiteral("A"), QStringLiteral("Play/pause autoscroll"),
                          kChartNavigationGroup, self, [](auto& s) {
                            if (!s.chartFitsViewport()) s.autoscroller().toggle();
                          }));
  // Three keys share the job: the plain comma, the shifted < and the left bracket, which covers
  // layouts where < is not on the comma key.
  rows.push_back(hiddenRow(
      chartRow({chartKey(Qt::Key_Comma), chartKey(Qt::Key_Less, false, true), chartKey(Qt::Key_BracketLeft)},
               QStringLiteral("<"), QStringLiteral("Autoscroll slower"), kChartNavigationGroup, self, [](auto& s) {
                 // The factors of the two rows are reciprocals, 1.25 x 0.8 = 1, so as factors one
                 // press slower and one press faster cancel out. Change one and the other has to
                 // follow.
                 if (!s.chartFitsViewport()) s.autoscroller().nudge(1.25);
               })));
  rows.push_back(hiddenRow(
      chartRow({chartKey(Qt::Key_Period), chartKey(Qt::Key_Greater, false, true), chartKey(Qt::Key_BracketRight)},
               QStringLiteral(">"), QStringLiteral("Autoscroll faster"), kChartNavigationGroup, self, [](auto& s) {
                 if (!s.chartFitsViewport()) s.autoscroller().nudge(0.8);
               })));
  rows.push_back(
      chartHelpRow(QStringLiteral("< / >"), QStringLiteral("Autoscroll slower/faster"), kChartNavigationGroup));
  // Without a set or a library sequence there is nowhere to step, so the rows are left out
  // altogether. When both exist, the labels name the set.
  if (steps()) {
    rows.push_back(
        chartRow({KeyActivator{.key = Qt::Key_Left, .alt = true}}, altCombo(QStringLiteral("Left")),
                 inSet ? QStringLiteral("Previous song in the set") : QStringLiteral("Previous song in the library"),
                 kChartNavigationGroup, self, [](auto& s) { s.playthrough().goPrevious(); }));
    rows.push_back(chartRow({KeyActivator{.key = Qt::Key_Right, .alt = true}}, altCombo(QStringLiteral("Right")),
                            inSet ? QStringLiteral("Next song in the set") : QStringLiteral("Next song in the library"),
                            kChartNavigationGroup, self, [](auto& s) { s.playthrough().goNext(); }));
  }
  // The hub opens with this screen as its context, and the row is present for text and PDF charts
  // alike.
  rows.push_back(chartRow({primaryActivator(Qt::Key_B)}, primaryCombo(QStringLiteral("B")),
                          QStringLiteral("Band Hub - switch, start, or join a band"), kChartNavigationGroup, self,
                          [](auto& s) { BandMenuState::instance().openFromShortcut(&s.screen()); }));
  return rows;
}

}  // namespace detail
}  // namespace qv
