// The chart view's rows of the global menu, in the order the menu lists
// them, with the transpose, capo and size steppers.

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "menu/settings_commands.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_anchored_menu.h"
#include "screens/chart_view/chart_glyph_icons.h"
#include "screens/chart_view/chart_view_shortcuts.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/chart_view_texts.h"
#include "screens/print/print_glyphs.h"
#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/foundation/band_scope.h"
#include "ui/lucide_icons.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/playback/reference_target.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/widgets/metronome_mark.h"

#include <QPainter>
#include <cmath>
#include <functional>

namespace qv::detail {
namespace {

// Which keys a reference row shows: Space for the primary target,
// Shift+Space for the next one, none otherwise.
struct ChartReferenceKeys {
  // No reference row passes none as its target, so while both fields keep this value no row is
  // given the Space keys.
  ReferenceTarget primary = ReferenceTarget::none;
  ReferenceTarget next = ReferenceTarget::none;
};

// Sets the key and its label together, so a row shows the key that works for it. With youtube as
// primary and localAudio as next, the video row gets Space, the track row Shift+Space, and a
// Spotify row is left untouched. The primary is tested first, so a target that is both gets plain
// Space.
void giveReferenceKeys(GlobalMenuItem& item, ReferenceTarget target, const ChartReferenceKeys& keys) {
  if (target == keys.primary) {
    item.activators = {KeyActivator{.key = Qt::Key_Space}};
    item.keysLabel = QStringLiteral("Space");
  } else if (target == keys.next) {
    item.activators = {KeyActivator{.key = Qt::Key_Space, .shift = true}};
    item.keysLabel = QStringLiteral("Shift+Space");
  }
}

// Works for an icon class whose constructor takes a size and a color. The builder makes a new
// widget without a parent at each call, so one row can be drawn more than once.
template <class Icon>
MenuIconBuilder chartGlyph() {
  return [](qreal size, const QColor& color) -> QWidget* { return new Icon(size, color); };
}

// A row's glyph painted into a square of the row's icon size.
class PaintedMenuIcon final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&, const QColor&, qreal ratio)>;
  PaintedMenuIcon(qreal size, QColor color, Paint paint) : color_(color), paint_(std::move(paint)) {
    // Rounded up to whole pixels, so a size of 18.5 gives a square of 19 and the glyph is not cut
    // off.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    // Clicks pass through the icon to the widget beneath, so pressing the glyph counts as pressing
    // the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pixel ratio is read at each paint, so it matches the screen the menu is on at that
    // moment.
    paint_(painter, QRectF(rect()), color_, devicePixelRatioF());
  }

 private:
  QColor color_;
  Paint paint_;
};

MenuIconBuilder paintedIcon(PaintedMenuIcon::Paint paint) {
  // The paint function is copied into each widget, so the builder can be called again and a widget
  // does not depend on the builder staying alive.
  return [paint](qreal size, const QColor& color) -> QWidget* { return new PaintedMenuIcon(size, color, paint); };
}

MenuIconBuilder playbackIcon(PlaybackGlyph glyph) {
  // Leaves out the pixel ratio, because the playback glyphs are painted from the box and color
  // alone.
  return paintedIcon([glyph](QPainter& painter, const QRectF& box, const QColor& color, qreal) {
    paintPlaybackGlyph(painter, glyph, box, color);
  });
}

MenuIconBuilder annotationIcon(AnchoredMenuIcon icon) {
  return paintedIcon([icon](QPainter& painter, const QRectF& box, const QColor& color, qreal ratio) {
    paintAnchoredMenuIcon(painter, icon, box, color, ratio);
  });
}

MenuIconBuilder printIcon(PrintGlyph glyph) {
  // This glyph is a widget that draws itself, so it needs no painted wrapper; only the argument
  // order differs from chartGlyph.
  return [glyph](qreal size, const QColor& color) -> QWidget* { return new PrintGlyphView(glyph, size, color); };
}

}  // namespace

// Builds the rows from the state as it is now, in the order they are pushed. Labels, on/off marks
// and badges are fixed at this point, while the visibility tests and stepper values are closures
// that read the state when they are called. A row whose condition fails here is left out
// altogether, not shown as disabled.
std::vector<GlobalMenuItem> ChartViewScreenState::menuItems() {
  // The rows can outlive the screen, so their closures hold this guarded pointer instead of this.
  // It turns null when the state is destroyed.
  QPointer<ChartViewScreenState> self(this);
  // Wraps an action so that it does nothing once the state is gone or no longer mounted. The
  // action gets the state as an argument, so the lambdas passed in need no capture of their own.
  auto run = [self](std::function<void(ChartViewScreenState&)> action) {
    return [self, action = std::move(action)] {
      if (self && self->isMounted()) action(*self);
    };
  };
  // Hides a row while the top bar already offers the same action. The set is looked up at each
  // call, so a resize that folds a button out of the bar can bring its row into the menu without
  // building the rows again. With the state gone the answer is false.
  auto notInline = [self](QString action) {
    return [self, action = std::move(action)] { return self && !self->inlineActions().contains(action); };
  };
  // For rows that stay out of the visible list but still carry their keys or steppers.
  auto never = [] { return false; };
  const bool pdf = pdfShown();
  const bool hasChords = parsed_->hasChords();
  const SongSummary summary = song_.toSummary();

  ChartReferenceKeys referenceKeys;
  const LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(&screen_);
  const YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(&screen_);
  // The target can be resolved only with both the local and the YouTube player, which are passed
  // by reference. The Spotify player is passed as a pointer and may be missing. If either of the
  // first two is absent, no reference row gets a key.
  if (local && youtube) {
    referenceKeys.primary = resolveReferenceTarget(*local, localAudio_.has_value(), summary,
                                                   SpotifyPlayerScope::maybeOf(&screen_), *youtube);
    const QList<ReferenceTarget> available = availableReferenceTargets(localAudio_.has_value(), summary);
    // With a single target there is nothing to step on to, so next stays none and Shift+Space is
    // not given out.
    if (available.size() > 1) referenceKeys.next = nextReferenceTarget(available, referenceKeys.primary);
  }

  std::vector<GlobalMenuItem> items;
  GlobalMenuItem perform;
  perform.visibleWhen = notInline(QStringLiteral("perform"));
  perform.label = QStringLiteral("Perform");
  perform.activators = {KeyActivator{.key = Qt::Key_F5}};
  perform.icon = ViewIcon::smartDisplay;
  perform.keysLabel = QStringLiteral("F5");
  perform.onSelected = run([](auto& s) { s.perform(); });
  perform.section = MenuSection::look;
  items.push_back(std::move(perform));
  // The edit right reaches the state through the layout's rebuildBars, which reads it from the
  // band. Without it the row is absent and its E key goes with it.
  if (canEdit_) {
    GlobalMenuItem editSongRow;
    editSongRow.visibleWhen = notInline(QStringLiteral("edit"));
    editSongRow.label = QStringLiteral("Edit song");
    editSongRow.key = QStringLiteral("chartMenuEdit");
    editSongRow.activators = {KeyActivator{.key = Qt::Key_E}};
    editSongRow.icon = ViewIcon::editOutlined;
    editSongRow.keysLabel = QStringLiteral("E");
    editSongRow.onSelected = run([](auto& s) { s.edit(); });
    editSongRow.section = MenuSection::look;
    items.push_back(std::move(editSongRow));
  }
  GlobalMenuItem songInfoRow;
  songInfoRow.label = QStringLiteral("Song info");
  songInfoRow.icon = ViewIcon::helpOutline;
  songInfoRow.onSelected = run([](auto& s) { s.showSongInfo(); });
  songInfoRow.section = MenuSection::look;
  items.push_back(std::move(songInfoRow));
  GlobalMenuItem stopMetronomeRow;
  stopMetronomeRow.visibleWhen = notInline(QStringLiteral("metronome"));
  // The label tells what the row would do at the time the list is built. The action is a toggle,
  // so it is right in both cases.
  stopMetronomeRow.label =
      metronome_->metronomeRunning() ? QStringLiteral("Stop metronome") : QStringLiteral("Metronome");
  stopMetronomeRow.activators = {KeyActivator{.key = Qt::Key_M}};
  stopMetronomeRow.iconBuilder = [](qreal size, const QColor& color) -> QWidget* {
    return new MetronomeMark(false, size, color);
  };
  stopMetronomeRow.keysLabel = QStringLiteral("M");
  stopMetronomeRow.onSelected = run([](auto& s) { s.metronome().toggleMetronome(); });
  stopMetronomeRow.section = MenuSection::playback;
  items.push_back(std::move(stopMetronomeRow));
  GlobalMenuItem playPauseAutoscrollRow;
  playPauseAutoscrollRow.visibleWhen = notInline(QStringLiteral("autoscroll"));
  playPauseAutoscrollRow.label = QStringLiteral("Play/pause autoscroll");
  playPauseAutoscrollRow.activators = {KeyActivator{.key = Qt::Key_A}};
  playPauseAutoscrollRow.icon = ViewIcon::swapVert;
  playPauseAutoscrollRow.keysLabel = QStringLiteral("A");
  // Toggles the same autoscroller as the pill over the chart, so the two controls share one
  // playing state.
  playPauseAutoscrollRow.onSelected = run([](auto& s) { s.autoscroller().toggle(); });
  playPauseAutoscrollRow.section = MenuSection::playback;
  items.push_back(std::move(playPauseAutoscrollRow));
  // Each of the three reference rows depends on its own source: a Spotify link, a YouTube link or
  // a local file. A song with all three gets three rows, and one with none gets no row.
  if (song_.spotifyUrl) {
    GlobalMenuItem spotify;
    // The three reference rows share this name, so they leave the menu and come back together.
    spotify.visibleWhen = notInline(QStringLiteral("reference"));
    // A compact row also brings a shortLabel, the brief text to go with the full label.
    spotify.compact = true;
    spotify.label = QStringLiteral("Play on Spotify");
    spotify.key = QStringLiteral("chartMenuSpotify");
    spotify.shortLabel = QStringLiteral("Spotify");
    spotify.iconBuilder = playbackIcon(PlaybackGlyph::soundWave);
    spotify.onSelected = run([](auto& s) { s.playSpotify(); });
    spotify.section = MenuSection::playback;
    // Adds keys only if this target is the primary or the next one; otherwise the row stays
    // without a shortcut. It must run before the row is moved into the list.
    giveReferenceKeys(spotify, ReferenceTarget::spotify, referenceKeys);
    items.push_back(std::move(spotify));
  }
  if (song_.youtubeUrl) {
    GlobalMenuItem video;
    video.visibleWhen = notInline(QStringLiteral("reference"));
    video.compact = true;
    video.label = QStringLiteral("Play YouTube video");
    video.key = QStringLiteral("chartMenuYouTube");
    video.shortLabel = QStringLiteral("YouTube");
    video.iconBuilder = playbackIcon(PlaybackGlyph::videoScreen);
    video.onSelected = run([](auto& s) { s.playYoutube(); });
    video.section = MenuSection::playback;
    giveReferenceKeys(video, ReferenceTarget::youtube, referenceKeys);
    items.push_back(std::move(video));
  }
  // Tests whether a local file is present, not what its path or name is.
  if (localAudio_) {
    GlobalMenuItem track;
    track.visibleWhen = notInline(QStringLiteral("reference"));
    track.compact = true;
    track.label = QStringLiteral("Play/pause reference track");
    track.key = QStringLiteral("chartMenuTrack");
    track.shortLabel = QStringLiteral("Track");
    track.iconBuilder = playbackIcon(PlaybackGlyph::play);
    track.onSelected = run([](auto& s) { s.toggleLocalAudio(); });
    track.section = MenuSection::playback;
    giveReferenceKeys(track, ReferenceTarget::localAudio, referenceKeys);
    items.push_back(std::move(track));
  }
  if (hasChords) {
    GlobalMenuItem showChordsRow;
    showChordsRow.visibleWhen = notInline(QStringLiteral("chords"));
    showChordsRow.compact = true;
    // The mark gives the present state and the label the action, both from one flag: with chords
    // shown the row is on and reads "Hide chords".
    showChordsRow.isOn = showChords_;
    showChordsRow.label = showChords_ ? QStringLiteral("Hide chords") : QStringLiteral("Show chords");
    showChordsRow.key = QStringLiteral("chartMenuChords");
    showChordsRow.shortLabel = QStringLiteral("Chords");
    showChordsRow.activators = {KeyActivator{.key = Qt::Key_H}};
    showChordsRow.iconBuilder = printIcon(PrintGlyph::musicNote);
    showChordsRow.keysLabel = QStringLiteral("H");
    showChordsRow.onSelected = run([](auto& s) { s.toggleChords(); });
    showChordsRow.section = MenuSection::view;
    items.push_back(std::move(showChordsRow));
  }
  // Comments and notes belong to the text chart, so a PDF gets neither row nor the C and N keys
  // that come with them.
  if (!pdf) {
    GlobalMenuItem showCommentsRow;
    showCommentsRow.visibleWhen = notInline(QStringLiteral("comments"));
    showCommentsRow.compact = true;
    showCommentsRow.isOn = showComments_;
    showCommentsRow.label = showComments_ ? QStringLiteral("Hide comments") : QStringLiteral("Show comments");
    showCommentsRow.key = QStringLiteral("chartMenuComments");
    showCommentsRow.shortLabel = QStringLiteral("Comments");
    showCommentsRow.activators = {KeyActivator{.key = Qt::Key_C}};
    showCommentsRow.iconBuilder = annotationIcon(AnchoredMenuIcon::comment);
    showCommentsRow.keysLabel = QStringLiteral("C");
    showCommentsRow.onSelected = run([](auto& s) { s.toggleComments(); });
    showCommentsRow.section = MenuSection::view;
    items.push_back(std::move(showCommentsRow));
    const int orphans = orphanNoteCount();
    GlobalMenuItem showNotesRow;
    showNotesRow.visibleWhen = notInline(QStringLiteral("notes"));
    showNotesRow.compact = true;
    showNotesRow.isOn = showNotes_;
    showNotesRow.label = showNotes_ ? QStringLiteral("Hide notes") : QStringLiteral("Show notes");
    showNotesRow.key = QStringLiteral("chartMenuNotes");
    showNotesRow.shortLabel = QStringLiteral("Notes");
    showNotesRow.activators = {KeyActivator{.key = Qt::Key_N}};
    showNotesRow.icon = ViewIcon::pushPin;
    showNotesRow.keysLabel = QStringLiteral("N");
    showNotesRow.onSelected = run([](auto& s) { s.toggleNotes(); });
    // As in the top bar, a count of 0 gives no badge, so the badge appears only when some notes
    // have lost their place.
    showNotesRow.badgeCount = orphans > 0 ? std::optional<int>(orphans) : std::nullopt;
    showNotesRow.section = MenuSection::view;
    items.push_back(std::move(showNotesRow));
  }
  if (hasChords) {
    GlobalMenuItem showChordHelpRow;
    showChordHelpRow.visibleWhen = notInline(QStringLiteral("help"));
    showChordHelpRow.compact = true;
    showChordHelpRow.isOn = chordHelpVisible_;
    showChordHelpRow.label = chordHelpVisible_ ? QStringLiteral("Hide chord help") : QStringLiteral("Show chord help");
    showChordHelpRow.key = QStringLiteral("chartMenuChordHelp");
    showChordHelpRow.shortLabel = QStringLiteral("Chord help");
    showChordHelpRow.activators = {KeyActivator{.key = Qt::Key_D}};
    showChordHelpRow.iconBuilder = [](qreal size, const QColor& color) -> QWidget* {
      return new ChordDiagramIcon(size, color);
    };
    showChordHelpRow.keysLabel = QStringLiteral("D");
    showChordHelpRow.onSelected = run([](auto& s) { s.toggleChordHelp(); });
    showChordHelpRow.section = MenuSection::view;
    items.push_back(std::move(showChordHelpRow));
  }
  // Transpose and capo rewrite chords in a text chart, which cannot be done to a PDF, so both
  // steppers are left out for one.
  if (!pdf) {
    MenuStepperConfig transposeStepper;
    // Read at each call, so the number follows the presses while the menu is open. Once the state
    // is gone it is an empty text.
    transposeStepper.valueLabel = [self] { return self ? signedOffsetText(self->transposeSemitones()) : QString(); };
    transposeStepper.valueSamples = {QStringLiteral("+11"), QStringLiteral("-11")};
    // Moves by one semitone. No range is checked here, so any limit is up to transpose().
    transposeStepper.onDecrement = run([](auto& s) { s.transpose(-1); });
    transposeStepper.onIncrement = run([](auto& s) { s.transpose(1); });
    transposeStepper.decrementTooltip = QStringLiteral("Transpose down");
    transposeStepper.incrementTooltip = QStringLiteral("Transpose up");
    // The label is written out here while the keys come from a shared function, so a change of
    // keys has to be made in both places.
    transposeStepper.decrementKeysLabel = QStringLiteral("Shift -");
    transposeStepper.incrementKeysLabel = QStringLiteral("Shift +");
    transposeStepper.decrementActivators = chartTransposeDownKeys();
    transposeStepper.incrementActivators = chartTransposeUpKeys();
    GlobalMenuItem transposeRow;
    // The row is not listed, but it is still pushed, so the stepper and its keys are part of the
    // menu's items.
    transposeRow.visibleWhen = never;
    transposeRow.label = QStringLiteral("Transpose");
    transposeRow.iconBuilder = chartGlyph<TransposeIcon>();
    transposeRow.section = MenuSection::view;
    transposeRow.stepper = std::move(transposeStepper);
    items.push_back(std::move(transposeRow));
    // The capo texts depend on the instrument shown, both the tooltips and the reason for a
    // disabled stepper. It is read once, so they hold for this build of the list.
    const ChordDiagramInstrument shown = displayedInstrument();
    MenuStepperConfig capoStepper;
    // Shows the same capo value that the chart is drawn with, as chartParams() also takes
    // displayCapo().
    capoStepper.valueLabel = [self] { return self ? QString::number(self->displayCapo()) : QString(); };
    capoStepper.disabledReason = chartDisabledCapoTooltip(shown);
    capoStepper.valueSamples = {QStringLiteral("11")};
    capoStepper.onDecrement = run([](auto& s) { s.changeCapo(-1); });
    capoStepper.onIncrement = run([](auto& s) { s.changeCapo(1); });
    capoStepper.decrementTooltip = chartCapoTooltip(shown, QStringLiteral("down"));
    capoStepper.incrementTooltip = chartCapoTooltip(shown, QStringLiteral("up"));
    capoStepper.decrementKeysLabel = QStringLiteral("Ctrl -");
    capoStepper.incrementKeysLabel = QStringLiteral("Ctrl +");
    capoStepper.decrementActivators = chartCapoDownKeys();
    capoStepper.incrementActivators = chartCapoUpKeys();
    GlobalMenuItem capoRow;
    capoRow.visibleWhen = never;
    capoRow.label = QStringLiteral("Capo");
    capoRow.iconBuilder = chartGlyph<CapoIcon>();
    capoRow.section = MenuSection::view;
    capoRow.stepper = std::move(capoStepper);
    items.push_back(std::move(capoRow));
  }
  // Auto-fit has no row among those below, so its keys are mentioned in the tooltips of the size
  // stepper.
  const QString autoFitKeys = QStringLiteral(" · Auto-fit (0 / ") + primaryCombo(QStringLiteral("0")) + u')';
  MenuStepperConfig sizeStepper;
  sizeStepper.valueLabel = [self] { return self ? self->chartSizeText() : QString(); };
  sizeStepper.valueSamples = pdf ? QStringList{QStringLiteral("100%")} : QStringList{QStringLiteral("40")};
  // One method serves both directions, with the sign choosing between them. It is also used for
  // both kinds of chart, so the state decides whether text size or zoom changes.
  sizeStepper.onDecrement = run([](auto& s) { s.enlargeChart(-1); });
  sizeStepper.onIncrement = run([](auto& s) { s.enlargeChart(1); });
  // The plus binds tighter than the conditional, so the auto-fit hint is joined to the text
  // tooltip only. A PDF gets plain "Zoom out".
  sizeStepper.decrementTooltip = pdf ? QStringLiteral("Zoom out") : QStringLiteral("Smaller text") + autoFitKeys;
  sizeStepper.incrementTooltip = pdf ? QStringLiteral("Zoom in") : QStringLiteral("Bigger text") + autoFitKeys;
  sizeStepper.decrementKeysLabel = QStringLiteral("-");
  sizeStepper.incrementKeysLabel = QStringLiteral("+");
  sizeStepper.decrementActivators = chartShrinkKeys();
  sizeStepper.incrementActivators = chartEnlargeKeys();
  GlobalMenuItem textSizeRow;
  // One row stands for two settings: zoom for a PDF and font size for text. Unlike the transpose
  // and capo rows it has no visibility test.
  textSizeRow.label = pdf ? QStringLiteral("Zoom") : QStringLiteral("Text size");
  if (pdf) {
    textSizeRow.icon = ViewIcon::zoomIn;
  } else {
    textSizeRow.iconBuilder = printIcon(PrintGlyph::textIncrease);
  }
  textSizeRow.section = MenuSection::view;
  textSizeRow.stepper = std::move(sizeStepper);
  items.push_back(std::move(textSizeRow));
  if (!pdf) {
    GlobalMenuItem saveTransposeCapoRow;
    // Not listed, but the row still carries the save shortcut and its action.
    saveTransposeCapoRow.visibleWhen = never;
    saveTransposeCapoRow.label = QStringLiteral("Save transpose/capo");
    saveTransposeCapoRow.activators = {primaryActivator(Qt::Key_S)};
    saveTransposeCapoRow.iconBuilder = printIcon(PrintGlyph::save);
    saveTransposeCapoRow.keysLabel = primaryCombo(QStringLiteral("S"));
    saveTransposeCapoRow.onSelected = run([](auto& s) {
      // Both tests run when the action is triggered, not when the list is built, because the
      // offset may have changed since. With nothing to save, or no way to save it, the shortcut
      // does nothing.
      if (s.canSaveTransposeCapo() && s.transposeCapoDirty())
        runDetached(&s, QStringLiteral("save transpose/capo"), s.saveTransposeCapo());
    });
    saveTransposeCapoRow.section = MenuSection::annotate;
    items.push_back(std::move(saveTransposeCapoRow));
  }
  // Needs both the service that adds the songs and the right to edit setlists. That right is
  // separate from canEdit_, so the row can appear for someone who may not edit the song.
  if (services_.addSongsToSetlist && canEditSetlistsOf(&screen_)) {
    GlobalMenuItem addToSetlistRow;
    addToSetlistRow.label = QStringLiteral("Add to setlist...");
    addToSetlistRow.key = QStringLiteral("chartMenuAddToSetlist");
    addToSetlistRow.activators = {KeyActivator{.key = Qt::Key_F6}};
    addToSetlistRow.icon = ViewIcon::queueMusicOutlined;
    addToSetlistRow.keysLabel = QStringLiteral("F6");
    addToSetlistRow.onSelected = run([](auto& s) { s.addCurrentSongToSetlist(); });
    addToSetlistRow.section = MenuSection::annotate;
    items.push_back(std::move(addToSetlistRow));
  }
  // A general comment needs the edit right, while the song note below needs only a text chart.
  if (!pdf && canEdit_) {
    GlobalMenuItem addGeneralCommentRow;
    addGeneralCommentRow.label = QStringLiteral("Add general comment");
    addGeneralCommentRow.iconBuilder = annotationIcon(AnchoredMenuIcon::addComment);
    // The work is a task, so it is started detached and the menu does not wait for it. The text
    // names the task, and the state is passed along as its owner.
    addGeneralCommentRow.onSelected =
        run([](auto& s) { runDetached(&s, QStringLiteral("add general comment"), s.authorComment()); });
    addGeneralCommentRow.section = MenuSection::annotate;
    items.push_back(std::move(addGeneralCommentRow));
  }
  if (!pdf) {
    GlobalMenuItem addSongNoteRow;
    addSongNoteRow.label = QStringLiteral("Add song note");
    addSongNoteRow.icon = ViewIcon::pushPin;
    addSongNoteRow.onSelected = run([](auto& s) { runDetached(&s, QStringLiteral("add song note"), s.addSongNote()); });
    addSongNoteRow.section = MenuSection::annotate;
    items.push_back(std::move(addSongNoteRow));
  }
  GlobalMenuItem exportAsChordproRow;
  exportAsChordproRow.compact = true;
  // Only the label depends on the kind of chart; exportAsFile() is called for both.
  exportAsChordproRow.label = pdf ? QStringLiteral("Export PDF...") : QStringLiteral("Export as ChordPro...");
  exportAsChordproRow.key = QStringLiteral("chartMenuExport");
  exportAsChordproRow.shortLabel = QStringLiteral("Export");
  // The color is not used, as this icon is built from the glyph and the size alone.
  exportAsChordproRow.iconBuilder = [](qreal size, const QColor&) -> QWidget* {
    return new LucideIcon(LucideGlyph::download, size);
  };
  exportAsChordproRow.onSelected =
      run([](auto& s) { runDetached(&s, QStringLiteral("export chart"), s.exportAsFile()); });
  exportAsChordproRow.section = MenuSection::share;
  items.push_back(std::move(exportAsChordproRow));
  if (!pdf) {
    GlobalMenuItem copyChartToRow;
    copyChartToRow.compact = true;
    copyChartToRow.label = QStringLiteral("Copy chart to clipboard");
    copyChartToRow.key = QStringLiteral("chartMenuCopy");
    copyChartToRow.shortLabel = QStringLiteral("Copy");
    // Plain C already toggles comments, so copying needs the primary modifier with it.
    copyChartToRow.activators = {primaryActivator(Qt::Key_C)};
    copyChartToRow.icon = ViewIcon::contentCopy;
    copyChartToRow.keysLabel = primaryCombo(QStringLiteral("C"));
    copyChartToRow.onSelected =
        run([](auto& s) { runDetached(&s, QStringLiteral("copy chart"), s.copyToClipboard()); });
    copyChartToRow.section = MenuSection::share;
    items.push_back(std::move(copyChartToRow));
  }
  const Command print = printCommand();
  // The command builds the row, so its label, keys and action are its own; only the compact look
  // and the key are added here. A command that is disabled now gets no row.
  if (print.isEnabled()) {
    GlobalMenuItem row = print.toGlobalMenuItem(&screen_);
    row.compact = true;
    row.key = QStringLiteral("chartMenuPrint");
    row.shortLabel = QStringLiteral("Print");
    items.push_back(std::move(row));
  }
  if (canEdit_) {
    GlobalMenuItem deleteSongRow;
    deleteSongRow.destructive = true;
    deleteSongRow.label = QStringLiteral("Delete song");
    deleteSongRow.key = QStringLiteral("chartMenuDelete");
    // Holding Delete down sends repeated key presses. Leaving those out keeps one long press from
    // starting the deletion more than once.
    deleteSongRow.activators = {KeyActivator{.key = Qt::Key_Delete, .includeRepeats = false}};
    deleteSongRow.icon = ViewIcon::deleteOutlined;
    deleteSongRow.keysLabel = QStringLiteral("Delete");
    deleteSongRow.onSelected = run([](auto& s) { runDetached(&s, QStringLiteral("delete song"), s.deleteSong()); });
    deleteSongRow.section = MenuSection::change;
    items.push_back(std::move(deleteSongRow));
  }
  // The settings row comes last and is always present. Its callback runs when settings are closed,
  // by which time the state may be gone, hence the test; if it is still there, it reloads to pick
  // up changed choices.
  items.push_back(standardSettingsMenuItem(&screen_, settings_, [self] {
    if (self) runDetached(self, QStringLiteral("chart view settings closed"), self->reloadAfterSettingsClosed());
  }));
  return items;
}

// Gives the text for the size stepper, rounded to a whole number. A PDF scale of 1.25 reads
// "125%", and a font size of 17.6 reads "18", whether it was fitted or set by hand.
QString ChartViewScreenState::chartSizeText() const {
  if (pdfShown()) return QString::number(std::lround(pdfHost_->pdfZoom().scale() * 100)) + u'%';
  return QString::number(std::lround(autoFit_->textFit().size()));
}

}  // namespace qv::detail
