// The chart view's transposition and capo: the steps, the dirty rule, the
// saves to the song and to the setlist entry, the key and tempo dialogs
// and the capo help.

#include "chordpro/chord.h"
#include "chordpro/duration.h"
#include "chordpro/metadata_edit.h"
#include "chords/unique_chords.h"
#include "core/background_task.h"
#include "menu/global_menu_controller.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/chart_view_texts.h"
#include "sync/song_local_edit.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

#include <algorithm>

namespace qv::detail {
namespace {

const QString kChartNoSetlistRightsMessage = QStringLiteral("Only a Manager or Contributor can save to this setlist");

// C++ keeps the dividend's sign in a remainder, so -3 % 12 is -3. Adding 12 and reducing again
// gives 9, which lets -3 and 9 compare as the same key.
int chartPositiveMod12(int value) { return ((value % 12) + 12) % 12; }

}  // namespace

// The step is relative and the sum is not clamped, so it can pass an octave either way. The chart
// and the chord help are rebuilt before the signal, so listeners read finished values. The key
// dialog also comes through here, with the difference to the chosen key as its step.
void ChartViewScreenState::transpose(int step) {
  transposeSemitones_ += step;
  retranspose();
  recomputeChordHelp();
  Q_EMIT changed();
  rememberLiveValues();
}

bool ChartViewScreenState::capoEnabled() const {
  const ChordDiagramInstrument shown = displayedInstrument();
  return shown == ChordDiagramInstrument::guitar || shown == ChordDiagramInstrument::ukulele ||
         shown == ChordDiagramInstrument::ukuleleBaritone;
}

// Keeps two kinds of capo apart. The guitar capo is part of the chart's state: it re-transposes
// the chart, is remembered for the set and can be saved. A ukulele capo is held per instrument and
// touches only the chord help. Both stay within frets 0 to 11.
void ChartViewScreenState::changeCapo(int step) {
  if (!capoEnabled()) return;
  const ChordDiagramInstrument shown = displayedInstrument();
  if (shown == ChordDiagramInstrument::guitar) {
    // Set even when the clamp leaves the fret as it was, since the save to the song takes this
    // flag as well as the fret.
    capoChosen_ = true;
    capoFret_ = std::clamp(capoFret_ + step, 0, 11);
    retranspose();
    recomputeChordHelp();
    Q_EMIT changed();
    rememberLiveValues();
    return;
  }
  // A ukulele capo changes only the shapes shown; it is never saved.
  instrumentCapos_[shown] = std::clamp(displayCapo() + step, 0, 11);
  recomputeChordHelp();
  Q_EMIT changed();
}

// Hands the unsaved steps to the play context under the current entry's index; outside a setlist
// it does nothing. Ukulele capos are left out.
void ChartViewScreenState::rememberLiveValues() {
  if (const SetlistPlayContext* context = playContext()) {
    context->setLiveValues(context->index(), SetlistLiveValues{transposeSemitones_, capoFret_});
  }
}

// Compares the live values with what is stored where a save would go: the song's own chart, or the
// setlist entry with its overrides. The save methods return early when this is false, so it
// decides whether anything is written at all.
bool ChartViewScreenState::transposeCapoDirty() const {
  const SetlistPlayContext* context = playContext();
  // Outside a setlist the steps count from the song as stored, so even a full octave is dirty
  // here.
  if (!context) return transposeSemitones_ != 0 || capoFret_ != declaredCapo();
  const std::optional<SetlistEntry> saved = context->savedEntry();
  // Without a saved entry there is nothing to compare with, so the state counts as clean and no
  // save starts.
  if (!saved) return false;
  // In a setlist only the pitch class matters. For a song in G with A saved, both +2 and -10
  // reduce to 2 and are clean. Without a key the transposition is not compared, and only the capo
  // can make the entry dirty.
  const std::optional<QString> key = effectiveKey();
  if (key &&
      chartPositiveMod12(transposeSemitones_) != chartPositiveMod12(signedTransposeOffset(key, saved->keyOverride))) {
    return true;
  }
  return capoFret_ != resolveCapoFret(*originalParsed_, &*saved);
}

// The right depends on the destination: edit rights on the song outside a setlist, setlist rights
// plus the context's own consent inside one.
bool ChartViewScreenState::canSaveTransposeCapo() const {
  const SetlistPlayContext* context = playContext();
  if (!context) return canEdit_;
  return canEditSetlistsOf(&screen_) && context->canSave();
}

QString ChartViewScreenState::saveTransposeCapoTooltip() const {
  const bool dirty = transposeCapoDirty();
  if (!playContext()) return dirty ? QStringLiteral("Save transpose/capo") : QStringLiteral("Transpose/capo saved");
  // Missing rights are reported before the dirty state, so a reader without them sees the reason
  // and not an offer to save.
  if (!canSaveTransposeCapo()) return kChartNoSetlistRightsMessage;
  return dirty ? QStringLiteral("Save transpose/capo to this setlist")
               : QStringLiteral("Transpose/capo saved to this setlist");
}

void ChartViewScreenState::capoMessage(const QString& text) const {
  // Without a message bar host the text is dropped silently. The current message is removed first
  // so that the newest result takes its place.
  if (MessageBarHost* messages = MessageBarHost::of(&screen_)) {
    messages->removeCurrentMessage();
    messages->showMessage(text);
  }
}

// Outside a setlist the work goes to the song under the local edit guard; in a setlist it writes
// an override to the entry and leaves the song alone. Failures of the setlist save are rethrown to
// the caller after the busy flag is cleared.
QCoro::Task<> ChartViewScreenState::saveTransposeCapo() {
  const SetlistPlayContext* context = playContext();
  if (!context) {
    QCoro::Task<> guarded = guardLocalEdit([this] { return saveTransposeCapoToSong(); });
    co_await std::move(guarded);
    co_return;
  }
  // The busy flag is shared with the tempo save, so two overrides are not written at once from
  // this screen.
  if (saving_ || !canSaveTransposeCapo() || !transposeCapoDirty()) co_return;
  // The screen can be destroyed while a save is suspended, so this must be checked after each
  // await before a member is touched.
  const StillThere alive(this);
  saving_ = true;
  // The values are read before the await, so the patch and the message afterwards describe the
  // same save even if the user keeps stepping meanwhile.
  const std::optional<QString> key = effectiveKey();
  const bool moved = key && chartPositiveMod12(transposeSemitones_) != 0;
  const int declared = declaredCapo();
  const int capo = capoFret_;
  const int semitones = transposeSemitones_;
  // An empty field means no override. A song in G with Capo 2, moved by +2 and set to fret 3,
  // stores A and 3. Moved by 12 with fret 2, it stores neither key nor capo.
  auto patch = std::make_shared<SetlistChartOverride>(
      moved ? std::optional<QString>(transposeKey(*key, semitones)) : std::nullopt,
      capo == declared ? std::nullopt : std::optional<qint64>(capo), key.has_value());
  // Copied because the pointer from playContext() need not stay valid while the save is suspended.
  const SetlistPlayContext copy = *context;
  try {
    QCoro::Task<> saving = copy.saveOverride(copy.index(), patch);
    co_await std::move(saving);
  } catch (...) {
    if (alive) {
      // Without this reset a failed save would block each later one.
      saving_ = false;
      if (isMounted()) Q_EMIT changed();
    }
    throw;
  }
  if (!alive) co_return;
  // Cleared before the mounted check, so an unmounted state that is still alive does not stay
  // busy.
  saving_ = false;
  if (!isMounted()) co_return;
  // Collects only what the song holds differently from this set. In the example of G, Capo 2, +2
  // and fret 3 the message ends in "The song keeps Key G, Capo 2."
  QStringList kept;
  const ChordNotation notation = ChordNotationScope::read(&screen_);
  if (moved) kept << QStringLiteral("Key ") + displayKey(*key, notation);
  if (declared != 0 && declared != capo) kept << QStringLiteral("Capo %1").arg(declared);
  // The typed null stands for no setlist entry, so this resolves the tempo the song would have by
  // itself. It is named only when the entry's tempo differs.
  const std::optional<qint64> ownTempo =
      resolveEffectiveTempo(static_cast<const SetlistEntry*>(nullptr), song_.tempo, *originalParsed_);
  if (ownTempo && ownTempo != effectiveTempo()) kept << QStringLiteral("%1 bpm").arg(*ownTempo);
  capoMessage(kept.isEmpty() ? QStringLiteral("Saved to this setlist only. The song is unchanged.")
                             : QStringLiteral("Saved to this setlist only. The song keeps %1.").arg(kept.join(u", ")));
  Q_EMIT changed();
}

QCoro::Task<> ChartViewScreenState::saveTransposeCapoToSong() {
  // Checked again here because the guard may start this later than the tap.
  if (!canEdit_ || playContext() || !transposeCapoDirty()) co_return;
  const StillThere alive(this);
  // The full qualification is needed: inside the class the plain name finds the member function,
  // which hides the free one.
  const TransposeCapoSave save =
      ::qv::saveTransposeCapo(capoChosen_, effectiveKey(), *parsed_, capoFret_, *originalParsed_, declaredCapo(),
                              song_.songKey, transposeSemitones_);
  Song changedSong = song_;
  // A save that yields no key keeps the stored one and does not erase it.
  changedSong.songKey = save.songKey ? save.songKey : song_.songKey;
  changedSong.chordproBody = save.chartText;
  changedSong.updatedBy = LocalIdentity::instance().updatedBy();
  QCoro::Task<std::optional<Song>> updating = tryUpdateSong(std::move(changedSong));
  const std::optional<Song> stored = co_await std::move(updating);
  // The id check covers a screen that has moved to another song during the save; its steps must
  // not be reset.
  if (!alive || !isMounted() || !stored || stored->id != song_.id) co_return;
  // The stored chart now contains the transposition, so the steps return to zero before the song
  // is applied. Left at +2, they would move the new chart a second time.
  transposeSemitones_ = 0;
  capoChosen_ = false;
  applySongUpdate(*stored);
  capoMessage(capoFret_ != 0 ? QStringLiteral("Saved to the song. Every setlist starts from Capo %1.").arg(capoFret_)
                             : QStringLiteral("Saved to the song. Every setlist starts from it."));
}

// Common path for edits of the song from here. An input limit becomes a validation message and an
// empty result, which callers treat as not saved; other exceptions pass through. The song as it
// stands is handed over beside the changed one, so song_ must not be altered beforehand.
QCoro::Task<std::optional<Song>> ChartViewScreenState::tryUpdateSong(Song changedSong) {
  const StillThere alive(this);
  // A song's duration always follows its chart.
  const std::optional<int> duration = chartDurationSeconds(changedSong.chordproBody);
  changedSong.durationSeconds = duration ? std::optional<qint64>(*duration) : std::nullopt;
  try {
    QCoro::Task<Song> updating = SongLocalEdit::updateLocalEdit(*inputs_.repositories, song_, std::move(changedSong));
    Song stored = co_await std::move(updating);
    co_return stored;
  } catch (const InputLimitException& error) {
    if (alive && isMounted()) showValidationMessage(&screen_, error.message());
  }
  co_return std::nullopt;
}

// Has two ways. With a key, and either a setlist or chords to move, the choice becomes a
// transposition that is saved at once. Otherwise the chosen key is written into the song as its
// key and no chord is moved.
QCoro::Task<> ChartViewScreenState::openKeyDialog() {
  QCoro::Task<> guarded = guardLocalEdit([this]() -> QCoro::Task<> {
    const StillThere alive(this);
    const std::optional<QString> key = effectiveKey();
    const bool hasChords = !pdfShown() && originalParsed_->hasChords();
    if (key && (playContext() || hasChords)) {
      // Only the setlist case explains the refusal; outside a setlist the dialog simply does not
      // open.
      if (!canSaveTransposeCapo()) {
        if (playContext()) capoMessage(kChartNoSetlistRightsMessage);
        co_return;
      }
      KeyDialogOptions options;
      options.chartView = true;
      options.hasChords = hasChords;
      options.saveToSetlist = playContext() != nullptr;
      options.transposeFromKey = key;
      QCoro::Task<std::optional<QString>> asking =
          services_.keyDialog(&screen_, transposeKey(*key, transposeSemitones_), options);
      const std::optional<QString> chosen = co_await std::move(asking);
      if (!alive || !isMounted() || !chosen) co_return;
      // The chosen key is measured from the song's key, so the steps already made are taken off.
      // For a song in G standing at +2, choosing B gives 4 - 2, a further step of +2.
      transpose(signedTransposeOffset(key, chosen) - transposeSemitones_);
      QCoro::Task<> saving = saveTransposeCapo();
      co_await std::move(saving);
      co_return;
    }
    // This way edits the song even when it is opened from a setlist, so the song's edit right is
    // what counts.
    if (!canEdit_) co_return;
    KeyDialogOptions options;
    options.chartView = true;
    options.hasChords = hasChords;
    QCoro::Task<std::optional<QString>> asking = services_.keyDialog(&screen_, key, options);
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!alive || !isMounted() || !chosen) co_return;
    // Copied after the dialog closes, so changes that reached the song in the meantime are kept.
    // The key goes into both the chart text and the song's field so that the two agree.
    Song changedSong = song_;
    changedSong.chordproBody = setMetadataDirective(song_.chordproBody, QStringLiteral("key"), *chosen);
    changedSong.songKey = *chosen;
    changedSong.updatedBy = LocalIdentity::instance().updatedBy();
    // Remembered so that a result arriving after a switch to another song is not applied to that
    // one.
    const QString songId = song_.id;
    QCoro::Task<std::optional<Song>> updating = tryUpdateSong(std::move(changedSong));
    const std::optional<Song> stored = co_await std::move(updating);
    if (alive && isMounted() && stored && song_.id == songId) applySongUpdate(*stored);
  });
  co_await std::move(guarded);
}

// Outside a setlist the song's own tempo is edited; inside one only the entry's override is
// written, and the dialog learns the song's tempo for comparison.
QCoro::Task<> ChartViewScreenState::openTempoDialog() {
  const SetlistPlayContext* context = playContext();
  if (!context) {
    QCoro::Task<> guarded = guardLocalEdit([this] { return openSongTempoDialog(); });
    co_await std::move(guarded);
    co_return;
  }
  if (!canSaveTransposeCapo()) {
    capoMessage(kChartNoSetlistRightsMessage);
    co_return;
  }
  const StillThere alive(this);
  TempoDialogOptions options;
  options.destination = TempoSaveDestination::setlist;
  if (song_.tempo) options.songBpm = static_cast<int>(*song_.tempo);
  options.timers = services_.timers;
  const std::optional<qint64> tempo = effectiveTempo();
  QCoro::Task<std::optional<TempoDialogResult>> asking = services_.tempoDialog(
      &screen_, tempo ? std::optional<int>(static_cast<int>(*tempo)) : std::nullopt, timeSignature(), options);
  const std::optional<TempoDialogResult> result = co_await std::move(asking);
  // The busy flag is tested only after the dialog, since another save may have begun while it was
  // open.
  if (!alive || !isMounted() || !result || saving_) co_return;
  // The rights may have changed while the dialog was open, so they are tested again before
  // writing.
  if (!canSaveTransposeCapo()) {
    capoMessage(kChartNoSetlistRightsMessage);
    co_return;
  }
  // Choosing the song's own tempo clears the override. With a song at 120, picking 120 stores
  // nothing and picking 96 stores 96. A song without a tempo stores whatever number is picked.
  const std::optional<qint64> override = result->useSongTempo || (song_.tempo && result->bpm == *song_.tempo)
                                             ? std::nullopt
                                             : std::optional<qint64>(result->bpm);
  const SetlistPlayContext copy = *playContext();
  saving_ = true;
  try {
    QCoro::Task<> saving = copy.saveOverride(copy.index(), std::make_shared<SetlistTempoOverride>(override));
    co_await std::move(saving);
  } catch (...) {
    if (alive) saving_ = false;
    throw;
  }
  if (!alive) co_return;
  saving_ = false;
  if (!isMounted()) co_return;
  // The entry is read back, and success is announced only if it holds the override just sent.
  const std::optional<SetlistEntry> saved = copy.savedEntry();
  if (!saved || saved->tempoOverride != override) co_return;
  Q_EMIT changed();
  if (!override) {
    capoMessage(song_.tempo ? QStringLiteral("This setlist uses the song's tempo, %1 bpm.").arg(*song_.tempo)
                            : QStringLiteral("This setlist uses the song's tempo. The song has no tempo."));
  } else {
    capoMessage(song_.tempo ? QStringLiteral("Saved to this setlist only. The song keeps %1 bpm.").arg(*song_.tempo)
                            : QStringLiteral("Saved to this setlist only. The song has no tempo."));
  }
}

QCoro::Task<> ChartViewScreenState::openSongTempoDialog() {
  if (!canEdit_) co_return;
  const StillThere alive(this);
  TempoDialogOptions options;
  options.destination = TempoSaveDestination::song;
  options.timers = services_.timers;
  const std::optional<qint64> tempo = effectiveTempo();
  // The time signature is kept from before the dialog because applyTempoResult takes the old one
  // as well as the new one.
  const QString time = timeSignature();
  QCoro::Task<std::optional<TempoDialogResult>> asking = services_.tempoDialog(
      &screen_, tempo ? std::optional<int>(static_cast<int>(*tempo)) : std::nullopt, time, options);
  const std::optional<TempoDialogResult> result = co_await std::move(asking);
  if (!alive || !isMounted() || !result) co_return;
  Song changedSong = song_;
  changedSong.chordproBody = applyTempoResult(song_.chordproBody, result->bpm, time, result->timeSignature);
  // The field and the chart text get the same tempo, so neither contradicts the other.
  changedSong.tempo = result->bpm;
  changedSong.updatedBy = LocalIdentity::instance().updatedBy();
  const QString songId = song_.id;
  QCoro::Task<std::optional<Song>> updating = tryUpdateSong(std::move(changedSong));
  const std::optional<Song> stored = co_await std::move(updating);
  if (!alive || !isMounted() || !stored || song_.id != songId) co_return;
  applySongUpdate(*stored);
  capoMessage(QStringLiteral("Saved to the song. Every setlist starts from it."));
}

// The capo raises the sound, so the shapes lie that many semitones below it. Sounding G moved by
// +2 with Capo 2 gives 2 - 2 = 0, so G shapes are played. Without a sounding key there is no
// answer.
std::optional<QString> ChartViewScreenState::shapeKey() const {
  if (!soundingKey_) return std::nullopt;
  return displayKey(transposeKey(*soundingKey_, transposeSemitones_ - capoFret_), ChordNotationScope::read(&screen_));
}

// Builds the help from the live state at the moment of the call, so the texts do not follow later
// steps.
ChartCapoHelpTexts ChartViewScreenState::capoHelpTexts() const {
  const ChordNotation notation = ChordNotationScope::read(&screen_);
  const std::optional<QString> key = effectiveKey();
  QStringList kept;
  if (key) kept << QStringLiteral("Key ") + displayKey(*key, notation);
  if (declaredCapo() > 0) kept << QStringLiteral("Capo %1").arg(declaredCapo());
  std::optional<QString> sounding;
  if (soundingKey_) sounding = displayKey(transposeKey(*soundingKey_, transposeSemitones_), notation);
  ChartCapoHelpTexts texts;
  const bool setlist = playContext() != nullptr;
  texts.noteTitle = setlist ? QStringLiteral("Saving here changes this setlist only.")
                            : QStringLiteral("Saving here changes the song.");
  if (!setlist) {
    texts.noteBody = QStringLiteral("Setlists with a saved key or capo don't change.");
  } else if (!kept.isEmpty()) {
    // The preposition follows the first item: "stays in Key G, Capo 2" with a key, "stays at Capo
    // 2" without one.
    texts.noteBody = QStringLiteral("The song itself stays %1 %2.")
                         .arg(key ? QStringLiteral("in") : QStringLiteral("at"), kept.join(QStringLiteral(", ")));
  } else {
    texts.noteBody = QStringLiteral("The song itself is not changed.");
  }
  texts.transpose = QStringLiteral("changes the key, for the whole band.");
  texts.capo = QStringLiteral("changes the guitar chord shapes, not the key.");
  // The worked sentence needs both a key and a capo. For C, untransposed, with Capo 3 it says that
  // A shapes are played and the sound stays in C. The shape key exists here because it depends on
  // the same sounding key.
  if (sounding && capoFret_ != 0) {
    texts.capo += QStringLiteral(" With Capo %1 you play %2 shapes; it still sounds in %3.")
                      .arg(QString::number(capoFret_), shapeKey().value_or(QString()), *sounding);
  }
  texts.instruments = QStringLiteral("Piano and bass ignore the capo. A ukulele capo is never saved.");
  return texts;
}

QCoro::Task<> ChartViewScreenState::openCapoHelp() {
  (services_.menu ? *services_.menu : GlobalMenuController::instance()).close();
  // The texts are built as the dialog opens, after the menu has been told to close.
  QCoro::Task<> showing = showChartCapoHelp(&screen_, capoHelpTexts(), services_.openDocs);
  co_await std::move(showing);
}

}  // namespace qv::detail
