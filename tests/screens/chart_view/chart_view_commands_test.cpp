// The chart view's keys, help rows and menu rows, and the commands behind
// them: print, export, copy, delete, perform, edit and song info.

#include "art/pdf_chart_store.h"
#include "export/metadata_merge.h"
#include "fakes/fake_file_dialog_facility.h"
#include "keyboard/shortcut_registry.h"
#include "menu/shortcuts_help.h"
#include "repositories/song_repository.h"
#include "screens/chart_view/chart_view_fixture.h"
#include "screens/chart_view/chart_view_shortcuts.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "support/test_pdf.h"
#include "ui/dialog_route.h"
#include "ui/library_screen.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

// The body sets neither key nor capo. Tests that need them pass a key to givenSong or put a {capo}
// directive in front.
const QString kCommandsChart = QStringLiteral("{title: Sway}\n{comment: Intro}\n[G]Hold me [C]close\n");

// The frame of the dialog on top once it shows, or null.
QvDialog* shownDialog(Navigator* navigator) {
  QvDialog* dialog = nullptr;
  // Each poll looks at the current route again, so a dialog that opens late, or after another
  // route, is still found.
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
    return dialog && dialog->isVisible();
  });
  return dialog;
}

void pressButton(QvDialog* dialog, const QString& text) {
  for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>()) {
    // Hidden buttons are skipped and the text must match exactly. The function returns right after
    // the click, since the dialog may take its buttons down with it.
    if (button->isVisible() && button->text() == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      drainEvents();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

// The rows as the help lists them: keys label, description, group, hidden.
struct ChartHelpRow {
  const char* keys;
  const char* description;
  const char* group;
  bool hidden;
};

// Replaces the services that would leave the chart view (stage, print preview, sheet rendering,
// song editor) with recorders. A test runs a command and then checks the inputs the view handed
// over.
class ChartViewCommands : public ChartViewFixture {
 protected:
  void SetUp() override {
    ChartViewFixture::SetUp();
    // Set before a test opens its chart, so that the view is built with the recorders in place of
    // the real services.
    adjustServices = [this](ChartViewServices& services) {
      services.openPerformance = [this](QWidget*, PerformanceScreenInputs inputs) -> QCoro::Task<> {
        performed.push_back(std::move(inputs));
        // The recorder finishes at once, so for the view the stage has closed as soon as it
        // opened.
        co_return;
      };
      services.printPreview = [this](QWidget*, PrintPreviewRequest request) -> QCoro::Task<> {
        previews.push_back(std::move(request));
        co_return;
      };
      services.chartSheet = [this](ChartSheetChart chart, PrintChartOptions options) -> QCoro::Task<PrintDocument> {
        sheets.push_back({std::move(chart), options});
        // The document is empty. Tests of the text chart look at the recorded chart and options,
        // not at rendered pages.
        co_return PrintDocument{};
      };
      services.songEditScreen = [this](SongEditScreenInputs inputs) -> QWidget* {
        edited.push_back(inputs);
        auto* page = new QWidget;
        // A QPointer, so `editor` turns null by itself when the page is destroyed.
        editor = page;
        return page;
      };
    };
    setFileDialogFacility(&dialogs);
  }
  void TearDown() override {
    // `dialogs` is a member of this fixture, so the global pointer to it has to be cleared before
    // the fixture goes.
    setFileDialogFacility(nullptr);
    ChartViewFixture::TearDown();
  }

  std::vector<ShortcutEntry> rows() const { return AppShortcutRegistry::forScreen(QStringLiteral("Chart View")); }
  const ShortcutEntry* row(const QString& description) const {
    // The copy is static so that the returned pointer outlives the call. It holds until the next
    // call of row(), which replaces the list; do not keep two results at once.
    static std::vector<ShortcutEntry> held;
    held = rows();
    for (const ShortcutEntry& entry : held)
      if (entry.description == description) return &entry;
    return nullptr;
  }
  // Looks through the sections that the help builds, whereas row() searches the registry's raw
  // rows.
  bool listed(const QString& description) const {
    for (const ShortcutHelpSection& section : shortcutSectionsFor(rows(), QString()))
      for (const ShortcutEntry& entry : section.entries)
        if (entry.description == description) return true;
    return false;
  }
  std::vector<GlobalMenuItem> menu() { return state().menuItems(); }
  const GlobalMenuItem* item(const QString& label) {
    // As in row(), a returned pointer is good until the next call of item(), and listedInMenu()
    // makes such a call.
    static std::vector<GlobalMenuItem> held;
    held = menu();
    for (const GlobalMenuItem& entry : held)
      if (entry.label == label) return &entry;
    return nullptr;
  }
  bool listedInMenu(const QString& label) {
    const GlobalMenuItem* found = item(label);
    // menuItems() also returns entries that are not shown at the moment. An entry without a
    // visibleWhen condition counts as shown.
    return found && (!found->visibleWhen || found->visibleWhen());
  }
  void givenPdf(const Song& song, QByteArray bytes, const QString& name) {
    // Sends PDF storage to this test's temporary folder. The provider is global, and `restored`
    // puts the earlier one back.
    pdfChartDataDirectoryProvider() = [path = pdfFolder.path()]() -> QCoro::Task<QString> { co_return path; };
    runTask(PdfChartStore(DriftPdfChartRepository(db())).attach(std::move(bytes), name, song.id));
  }

  void writeCommandsImage(const QString& name) const {
    writeTestImage(root.window->grab().toImage(), u"ui/chart_view/commands"_qs, name);
  }
  // The help as F1 opens it, closed again after the image.
  void writeHelpImage(const QString& name) {
    root.key(Qt::Key_F1);
    // The help opens and closes over several events, so both sides wait on its header; otherwise
    // the image could show a half-open state or the next key could still go to the help.
    pumpUntil([&] { return root.helpHeader().has_value(); });
    drainEvents();
    writeCommandsImage(name);
    root.key(Qt::Key_Escape);
    pumpUntil([&] { return !root.helpHeader().has_value(); });
  }
  void useTheme(AppThemeChoice choice) {
    theme->setTheme(buildAppTheme(choice));
    drainEvents();
  }
  // The song info dialog's frame once it shows.
  QvDialog* openSongInfo() {
    state().showSongInfo();
    QvDialog* dialog = shownDialog(root.navigator);
    drainEvents();
    return dialog;
  }

  TempDir pdfFolder;
  // Saves the global provider when the fixture is constructed and puts it back on destruction,
  // also after a failed test. It is declared after pdfFolder and therefore destroyed first, so the
  // provider stops pointing at the folder before the folder goes.
  struct ProviderRestored {
    SongScopedFileStore::DirectoryProvider saved = pdfChartDataDirectoryProvider();
    ~ProviderRestored() { pdfChartDataDirectoryProvider() = saved; }
  } restored;
  FakeFileDialogFacility dialogs;
  std::vector<PerformanceScreenInputs> performed;
  std::vector<PrintPreviewRequest> previews;
  std::vector<std::pair<ChartSheetChart, PrintChartOptions>> sheets;
  std::vector<SongEditScreenInputs> edited;
  QPointer<QWidget> editor;
};

TEST_F(ChartViewCommands, TheShortcutRowsAndTheirGroups) {
  const Song first = givenSong(QStringLiteral("Sway"), kCommandsChart, QStringLiteral("G"));
  const Song second = givenSong(QStringLiteral("Next"), kCommandsChart);
  ChartViewInputs inputs;
  inputs.song = first;
  // The rows for the previous and next song in the library need a sequence to move in, so the song
  // is opened as the first of two.
  inputs.librarySequence = LibrarySongSequence({first.id, second.id}, 0);
  openChart(std::move(inputs));
  // The order counts, because rows are compared by index. Where two keys belong together, each has
  // a hidden row of its own and one visible row stands for both in the help, as "+ / -" does for
  // "+" and "-".
  const std::vector<ChartHelpRow> expected = {
      {"F6", "Add to setlist...", "Song", false},
      {"E", "Edit this song", "Song", false},
      {"Delete", "Delete this song", "Song", false},
      {"K", "Open key editor", "Song", false},
      {"Shift +", "Transpose up", "Song", false},
      {"Shift -", "Transpose down", "Song", false},
      {"Ctrl +", "Capo up", "Song", false},
      {"Ctrl -", "Capo down", "Song", false},
      {"Ctrl+S", "Save transpose/capo to song", "Song", false},
      {"Ctrl+C", "Copy chart to clipboard", "Song", false},
      {"Ctrl+P", "Print this chart", "Song", false},
      {"F5", "Perform (fullscreen stage view)", "Song", false},
      {"F9", "Settings", "Song", false},
      {"H", "Show/Hide chords", "Display", false},
      {"C", "Show/Hide comments", "Display", false},
      {"N", "Show/Hide notes", "Display", false},
      {"+", "Bigger text", "Display", true},
      {"-", "Smaller text", "Display", true},
      {"+ / -", "Bigger/smaller text", "Display", false},
      {"0 / Ctrl+0", "Auto-fit text", "Display", false},
      {"D", "Show/Hide chord help (fingering diagrams)", "Display", false},
      {"I", "Switch chord help instrument", "Display", false},
      {"Ctrl+Up", "Scroll chord help up", "Display", true},
      {"Ctrl+Down", "Scroll chord help down", "Display", true},
      {"Ctrl+Up / Ctrl+Down", "Scroll chord help up/down", "Display", false},
      {"Space", "Play/pause this song's reference (file, YouTube, Spotify)", "Playback", false},
      {"Shift+Space", "Play this song's next reference source", "Playback", false},
      {"Left", "Seek the reference track back 5s", "Playback", false},
      {"Right", "Seek the reference track forward 5s", "Playback", false},
      {"M", "Metronome (starts with the count-in from Settings)", "Tempo", false},
      {"F", "Beat flash on/off", "Tempo", false},
      {"Shift+F", "Beat flash: Flash / Flash + bar", "Tempo", false},
      {"T", "Tap tempo trainer", "Tempo", false},
      {"Home", "Jump to chart top", "Navigation", false},
      {"End", "Jump to chart bottom", "Navigation", false},
      {"A", "Play/pause autoscroll", "Navigation", false},
      {"<", "Autoscroll slower", "Navigation", true},
      {">", "Autoscroll faster", "Navigation", true},
      {"< / >", "Autoscroll slower/faster", "Navigation", false},
      {"Alt+Left", "Previous song in the library", "Navigation", false},
      {"Alt+Right", "Next song in the library", "Navigation", false},
      {"Ctrl+B", "Band Hub - switch, start, or join a band", "Navigation", false},
  };
  const std::vector<ShortcutEntry> actual = rows();
  // Stops the test on a different count, since the loop below indexes both lists up to the
  // expected size.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Counted from 1, so a failure names the row by its place in the table.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(actual[i].keysLabel, QString::fromUtf8(expected[i].keys));
    EXPECT_EQ(actual[i].description, QString::fromUtf8(expected[i].description));
    EXPECT_EQ(actual[i].helpSection.value_or(QString()), QString::fromUtf8(expected[i].group));
    EXPECT_EQ(actual[i].hidden, expected[i].hidden);
    // Holding a key repeats its command, except for Delete, where auto-repeat must not trigger the
    // deletion again.
    for (const KeyActivator& key : actual[i].activators)
      EXPECT_EQ(key.includeRepeats, actual[i].description != u"Delete this song");
  }
  QStringList groups;
  for (const ShortcutHelpSection& section : shortcutSectionsFor(actual, QString())) groups << section.title;
  EXPECT_EQ(groups, (QStringList{u"Song"_qs, u"Display"_qs, u"Playback"_qs, u"Tempo"_qs, u"Navigation"_qs}));
}

TEST_F(ChartViewCommands, APdfChartLeavesTheTextRowsOutUntilItGoes) {
  const Song song = givenSong(QStringLiteral("Pdf"), kCommandsChart);
  // The PDF is attached before the song is opened, so the view's own lookup finds it.
  givenPdf(song, writeTestPdf({testPdfPageOfLines({u"Page one"_qs})}), u"Set 1.pdf"_qs);
  openSong(song);
  pumpUntil([&] { return state().pdfShown(); });
  writeHelpImage(u"help_pdf_chart"_qs);
  for (const char* gone : {"Transpose up", "Capo down", "Save transpose/capo to song", "Copy chart to clipboard",
                           "Show/Hide chords", "Show/Hide comments", "Show/Hide notes",
                           "Show/Hide chord help (fingering diagrams)", "Scroll chord help up/down"}) {
    // Checked in the registry itself: the text commands are gone for a PDF, not merely hidden from
    // the help.
    EXPECT_EQ(row(QString::fromUtf8(gone)), nullptr) << gone;
  }
  EXPECT_TRUE(listed(u"Zoom in/out (also pinch, or Ctrl+scroll)"_qs));
  EXPECT_TRUE(listed(u"Fit to width"_qs));
  EXPECT_TRUE(item(u"Export PDF..."_qs));
  EXPECT_FALSE(item(u"Export as ChordPro..."_qs));
  state().pdfHost().pdfZoom().setScale(1.25);
  const GlobalMenuItem* zoom = item(u"Zoom"_qs);
  ASSERT_TRUE(zoom && zoom->stepper);
  // The label is the zoom in percent, so a scale of 1.25 reads 125%.
  EXPECT_EQ(zoom->stepper->valueLabel(), u"125%"_qs);
  runTask(PdfChartStore(DriftPdfChartRepository(db())).remove(song.id));
  // The PDF was removed from storage behind the view's back; the reset makes the view look it up
  // again.
  state().pdfHost().resetPdfChart();
  // pdfShown() may already be false while the new lookup is still running, so the wait also asks
  // for the lookup to have finished.
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded() && !state().pdfShown(); });
  EXPECT_TRUE(listed(u"Transpose up"_qs));
  EXPECT_TRUE(listed(u"Auto-fit text"_qs));
  writeHelpImage(u"help_text_chart"_qs);
}

TEST_F(ChartViewCommands, AUserWhoMayNotEditHasNoEditOrDeleteButKeepsTheKeyEditorInASet) {
  const Song song = givenSong(QStringLiteral("Sway"), kCommandsChart, QStringLiteral("G"));
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.playContext = givenContext({song}, 0);
  openChart(std::move(inputs));
  // The rights are taken away with the chart already open, so the rows must follow the change
  // without a reopening.
  band->setRights(BandRights{.canEdit = false, .canEditSetlists = false});
  drainEvents();
  EXPECT_FALSE(listed(u"Edit this song"_qs));
  EXPECT_FALSE(listed(u"Delete this song"_qs));
  EXPECT_FALSE(listed(u"Add to setlist..."_qs));
  EXPECT_TRUE(listed(u"Open key editor"_qs));
  EXPECT_FALSE(item(u"Delete song"_qs));
  EXPECT_FALSE(item(u"Edit song"_qs));
  // Missing rows are not proof enough: the keys themselves must do nothing, neither open the
  // editor nor ask for confirmation.
  root.key(Qt::Key_E);
  root.key(Qt::Key_Delete);
  EXPECT_TRUE(edited.empty());
  EXPECT_EQ(qobject_cast<DialogRoute*>(root.navigator->currentRoute()), nullptr) << "no confirmation";
}

TEST_F(ChartViewCommands, DeleteTypedInATextFieldNeverDeletesTheSong) {
  const Song song = givenSong(QStringLiteral("Sway"), kCommandsChart);
  openSong(song);
  // The field is a child of the chart's layout, so the chart's shortcuts compete with it for the
  // Delete key.
  auto* field = new QLineEdit(u"abc"_qs, &layout());
  field->show();
  field->setFocus();
  // With the cursor in front of "abc", Delete removes the "a". At the end it would remove nothing,
  // and the check for "bc" could not tell whether the field got the key.
  field->setCursorPosition(0);
  drainEvents();
  // The action looks at the widget with focus, so an instance with an empty callback is enough to
  // test when it is enabled.
  qv::detail::DeleteSongAction action([] {});
  EXPECT_FALSE(action.isEnabled());
  field->setReadOnly(true);
  EXPECT_TRUE(action.isEnabled()) << "a read-only field is no text being edited";
  field->setReadOnly(false);
  root.key(Qt::Key_Delete);
  EXPECT_EQ(field->text(), u"bc"_qs);
  EXPECT_EQ(qobject_cast<DialogRoute*>(root.navigator->currentRoute()), nullptr);
  delete field;
}

TEST_F(ChartViewCommands, ShiftMinusTransposesAndCtrlMinusLowersTheCapo) {
  openSong(givenSong(QStringLiteral("Sway"), kCommandsChart, QStringLiteral("G")));
  // Shift and the minus key arrive as an underscore on common layouts, so the transpose shortcut
  // has to accept that key too.
  root.key(Qt::Key_Underscore, Qt::ShiftModifier);
  EXPECT_EQ(state().transposeSemitones(), -1);
  // Ctrl and plus arrives as the equals key, with or without Shift depending on how it is pressed.
  // Both forms count, so the capo goes from 0 to 2, and Ctrl+minus then lowers it to 1.
  root.key(Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier);
  root.key(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(state().capoFret(), 2);
  root.key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(state().capoFret(), 1);
  // The transposition is still -1, so none of the capo keys was also taken as a transpose key.
  EXPECT_EQ(state().transposeSemitones(), -1);
}

TEST_F(ChartViewCommands, TheMenuRowsFollowTheViewAndItsRights) {
  openSong(givenSong(QStringLiteral("Sway"), kCommandsChart, QStringLiteral("G")));
  // These entries exist but are not shown. They are in the list so that their keys work while the
  // menu is open, as the Shift+plus and F5 presses below confirm.
  for (const QString& never : {u"Perform"_qs, u"Metronome"_qs, u"Play/pause autoscroll"_qs, u"Transpose"_qs, u"Capo"_qs,
                               u"Save transpose/capo"_qs}) {
    EXPECT_TRUE(item(never)) << never.toStdString();
    EXPECT_FALSE(listedInMenu(never)) << never.toStdString();
  }
  const GlobalMenuItem* remove = item(u"Delete song"_qs);
  ASSERT_TRUE(remove);
  EXPECT_TRUE(remove->destructive);
  EXPECT_FALSE(remove->activators.front().includeRepeats);
  const GlobalMenuItem* size = item(u"Text size"_qs);
  ASSERT_TRUE(size && size->stepper);
  // The stepper shows the size that auto-fit arrived at, rounded to a whole number, so the
  // expected text is computed and not fixed.
  EXPECT_EQ(size->stepper->valueLabel(), QString::number(std::lround(state().autoFit().textFit().size())));
  EXPECT_EQ(size->stepper->decrementTooltip, u"Smaller text · Auto-fit (0 / Ctrl+0)"_qs);
  EXPECT_EQ(size->stepper->incrementTooltip, u"Bigger text · Auto-fit (0 / Ctrl+0)"_qs);
  EXPECT_TRUE(item(u"Print chart..."_qs));
  EXPECT_TRUE(item(u"Export as ChordPro..."_qs));
  // The steppers' keys work with the menu open.
  root.menu().open();
  drainEvents();
  root.key(Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_EQ(state().transposeSemitones(), 1);
  EXPECT_EQ(item(u"Transpose"_qs)->stepper->valueLabel(), u"+1"_qs);
  root.key(Qt::Key_F5);
  EXPECT_EQ(performed.size(), 1u) << "F5 with the menu open";
  // The timers are moved forward by hand, so the opening animation ends without real waiting and
  // the image shows the finished menu.
  root.timers.advance(std::chrono::milliseconds(500));  // the opening's frames
  drainEvents();
  writeCommandsImage(u"menu_1280"_qs);
  root.menu().close();
  drainEvents();
  // The width changes while the menu is closed, so the second image shows a menu opened in the
  // narrow window.
  setWidth(479);
  root.menu().open();
  root.timers.advance(std::chrono::milliseconds(500));
  drainEvents();
  writeCommandsImage(u"menu_479"_qs);
  root.menu().close();
}

TEST_F(ChartViewCommands, ABlankChartHasNoPrintAndAWaitingLookupDisablesIt) {
  // A body of nothing but spaces and a line break counts as blank.
  openSong(givenSong(QStringLiteral("Blank"), QStringLiteral("  \n ")));
  // Once the PDF lookup is over, a print command that is still disabled is so because the chart is
  // blank, not because the answer is pending.
  pumpUntil([&] { return state().pdfHost().pdfChartLoaded(); });
  EXPECT_FALSE(state().printCommand().isEnabled());
  EXPECT_FALSE(item(u"Print chart..."_qs));
  root.key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(previews.empty());
  state().pdfHost().resetPdfChart();
  // Invoked straight after the reset, with no events run in between that could finish the new
  // lookup.
  state().printCommand().maybeInvoke(&screen->layout());
  EXPECT_TRUE(previews.empty());
}

TEST_F(ChartViewCommands, PrintCapturesTheChartAsShown) {
  // The capo comes from the directive in the body, while key, tempo and artist are fields of the
  // song, so the sheet has to bring both sources together.
  openSong(givenSong(QStringLiteral("Sway"), u"{capo: 1}\n"_qs + kCommandsChart, QStringLiteral("G"), 96,
                     QStringLiteral("Bobby")));
  // Printing waits for the PDF lookup. Pressing Ctrl+P before it is done would open no preview.
  pumpUntil([&] { return state().printEnabled(); });
  state().transpose(2);
  state().changeCapo(2);
  root.key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 1u);
  const PrintPreviewRequest& request = previews.front();
  EXPECT_EQ(request.fileName, u"Sway"_qs);
  EXPECT_TRUE(request.reflows);
  // Changes the view after the preview was requested. The request keeps its own copy of the
  // settings, so showChords below is still true.
  state().toggleChords();
  // Rebuilding calls the chartSheet recorder, which is where the chart and options checked below
  // come from.
  runTask(request.rebuild(printPageFormat(PrintPageFormat::a4()), PrintRebuildOptions{.columns = 2}));
  ASSERT_EQ(sheets.size(), 1u);
  const auto& [chart, options] = sheets.front();
  // G moved up two semitones gives A. The capo of 1 from the directive, raised by 2, gives 3.
  EXPECT_EQ(chart.key, u"A"_qs);
  EXPECT_EQ(chart.capo, 3);
  EXPECT_EQ(chart.shapeShift, 2);
  EXPECT_EQ(chart.tempo, 96);
  EXPECT_EQ(chart.artist, u"Bobby"_qs);
  EXPECT_EQ(options.columns, 2);
  EXPECT_TRUE(options.showComments);
  EXPECT_EQ(options.sectionColours, SectionColourScope::of(&layout()).value());
  EXPECT_TRUE(request.chordShading) << "the view's shading";
  EXPECT_TRUE(request.showChords) << "later view changes do not reach an open preview";
  // Undoes the transposition of +2, so the view's own printed key is back at the stored G.
  state().transpose(-2);
  EXPECT_EQ(state().printedKey(), u"G"_qs);
}

TEST_F(ChartViewCommands, APdfChartPrintsItsOwnPages) {
  const Song song = givenSong(QStringLiteral("Pdf"), kCommandsChart);
  givenPdf(song, writeTestPdf({testPdfPageOfLines({u"One"_qs}), testPdfPageOfLines({u"Two"_qs})}), u"Set.pdf"_qs);
  openSong(song);
  pumpUntil([&] { return state().pdfShown(); });
  root.key(Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(previews.size(), 1u);
  // A PDF has fixed pages, so the preview must not offer options that lay the text out anew.
  EXPECT_FALSE(previews.front().reflows);
  const PrintDocument document = runTask(previews.front().build(printPageFormat(PrintPageFormat::letter())));
  EXPECT_EQ(document.pageCount, 2);
  EXPECT_TRUE(document.bytes.startsWith("%PDF"));
  // Overwrites the stored file while the preview request is still held. The second build reads the
  // file again and gives one page instead of two, so an unreadable PDF still yields a document to
  // show.
  QFile broken(*state().pdfHost().pdfChartFile());
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("not a pdf");
  broken.close();
  EXPECT_EQ(runTask(previews.front().build(printPageFormat(PrintPageFormat::letter()))).pageCount, 1);
}

TEST_F(ChartViewCommands, ExportWritesTheStoredChartUnderASafeName) {
  // A title of dots and spaces leaves nothing usable as a file name, so the suggestion falls back
  // to "Untitled".
  const Song song = givenSong(QStringLiteral(". . ."), kCommandsChart, QStringLiteral("G"));
  openSong(song);
  // Changes the view and not the stored song. The exported text is compared with the stored one,
  // so the transposition must not reach the file.
  state().transpose(2);
  dialogs.savePath = pdfFolder.path() + u"/out.cho"_qs;
  runTask(state().exportAsFile());
  EXPECT_EQ(dialogs.lastSuggestedName(), u"Untitled.cho"_qs);
  QFile written(dialogs.savePath);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()), mergeMetadataForExport(state().song()));
  EXPECT_EQ(message(), u"Exported \"Untitled.cho\""_qs);
  // Clears the first export's message, or the check after the cancelled export would find the old
  // text.
  root.bars->removeCurrentMessage();
  dialogs.answer = FakeFileDialogFacility::Answer::cancel;
  runTask(state().exportAsFile());
  EXPECT_FALSE(message().startsWith(u"Exported"_qs));
}

TEST_F(ChartViewCommands, APdfExportKeepsOnlyASafeBaseOfTheImportedName) {
  struct Case {
    const char* imported;
    const char* suggested;
  };
  // In the second case the slash becomes an underscore. In the third, "...pdf" without its ".pdf"
  // ending leaves two dots, which is no usable name, so it becomes "Untitled.pdf".
  for (const Case& c :
       {Case{"Set 1.pdf", "Set 1.pdf"}, Case{"../Set 1.pdf", ".._Set 1.pdf"}, Case{"...pdf", "Untitled.pdf"}}) {
    SCOPED_TRACE(c.imported);
    const Song song = givenSong(QStringLiteral("Pdf"), kCommandsChart);
    givenPdf(song, writeTestPdf({testPdfPageOfLines({u"One"_qs})}), QString::fromUtf8(c.imported));
    openSong(song);
    pumpUntil([&] { return state().pdfShown(); });
    dialogs.savePath = pdfFolder.path() + u"/out.pdf"_qs;
    runTask(state().exportAsFile());
    EXPECT_EQ(dialogs.lastSuggestedName(), QString::fromUtf8(c.suggested));
    EXPECT_FALSE(dialogs.lastSuggestedName().contains(u'/'));
    // Each case opens its own chart, so the previous view is destroyed first and state() refers to
    // the new one.
    delete screen.data();
    drainEvents();
  }
}

TEST_F(ChartViewCommands, AMissingPdfFileIsSaidAndNothingIsWritten) {
  const Song song = givenSong(QStringLiteral("Pdf"), kCommandsChart);
  givenPdf(song, writeTestPdf({testPdfPageOfLines({u"One"_qs})}), u"Set.pdf"_qs);
  openSong(song);
  pumpUntil([&] { return state().pdfShown(); });
  // Removed after the view has found the PDF, so the view still counts it as shown and the export
  // itself has to notice the loss.
  QFile::remove(*state().pdfHost().pdfChartFile());
  runTask(state().exportAsFile());
  // The file is checked before the user is asked for a place to save, so no dialog opens for an
  // export that cannot succeed.
  EXPECT_EQ(dialogs.opened(), 0);
  EXPECT_EQ(message(), u"This song's PDF file is missing"_qs);
}

TEST_F(ChartViewCommands, CopyPutsTheStoredChartOnTheClipboard) {
  openSong(givenSong(QStringLiteral("Sway"), kCommandsChart, QStringLiteral("G")));
  state().transpose(2);
  root.key(Qt::Key_C, Qt::ControlModifier);
  pumpUntil([&] { return message() == u"Chart copied to clipboard"_qs; });
  // A first line marks the text as copied from the chart view; the stored chart follows it,
  // without the transposition made above.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            u"# Quorvella chart-view clipboard export\n"_qs + mergeMetadataForExport(state().song()));
}

TEST_F(ChartViewCommands, DeleteClosesTheViewThenOffersUndo) {
  const Song song = givenSong(QStringLiteral("Sway"), kCommandsChart);
  QStringList deletedIds;
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.onSongDeleted = [&](const QString& id) { deletedIds << id; };
  openChart(std::move(inputs));
  root.key(Qt::Key_Delete);
  QvDialog* dialog = shownDialog(root.navigator);
  ASSERT_TRUE(dialog);
  writeTestImage(root.window->grab().toImage(), u"ui/chart_view/commands"_qs, u"delete_confirmation"_qs);
  // Cancel comes first and must leave both the view and the stored song as they were. The same key
  // then has to work a second time.
  pressButton(dialog, u"Cancel"_qs);
  EXPECT_TRUE(screen);
  EXPECT_FALSE(stored(song.id).deleted);
  root.key(Qt::Key_Delete);
  pressButton(shownDialog(root.navigator), u"Delete"_qs);
  // Deleting sets a flag on the row instead of removing it. That is why the song can still be read
  // here and why Undo can bring it back.
  pumpUntil([&] { return stored(song.id).deleted; });
  pumpUntil([&] { return message() == u"Deleted \"Sway\""_qs; });
  EXPECT_EQ(deletedIds, QStringList{song.id});
  // The view may be destroyed already or still await its deletion. Either is fine as long as it is
  // no longer a route of the navigator.
  EXPECT_FALSE(screen && root.navigator->isRoute(screen)) << "the view closed first";
  EXPECT_TRUE(stored(song.id).deleted);
  QAbstractButton* undo = nullptr;
  // Compared by its beginning, so further text after "Undo" on the button does not matter.
  for (QAbstractButton* button : root.bars->findChildren<QAbstractButton*>())
    if (button->text().startsWith(u"Undo"_qs)) undo = button;
  ASSERT_TRUE(undo);
  QTest::mouseClick(undo, Qt::LeftButton);
  pumpUntil([&] { return !stored(song.id).deleted; });
}

TEST_F(ChartViewCommands, PerformInASetHandsOverTheLiveValuesAndFollowsTheStage) {
  const Song first = givenSong(QStringLiteral("One"), kCommandsChart, QStringLiteral("G"));
  const Song second = givenSong(QStringLiteral("Two"), kCommandsChart, QStringLiteral("C"));
  ChartViewInputs inputs;
  inputs.song = first;
  inputs.playContext = givenContext({first, second}, 0);
  openChart(std::move(inputs));
  // A live change made in the view and not saved. It has to reach the stage through the inputs, as
  // the stored entries do not have it.
  state().transpose(2);
  root.key(Qt::Key_F5);
  ASSERT_EQ(performed.size(), 1u);
  const PerformanceScreenInputs& stage = performed.front();
  EXPECT_EQ(stage.transpose, 2);
  EXPECT_EQ(stage.capo, 0);
  ASSERT_TRUE(stage.playContext);
  // The stage reads its values per song from the play context, so the change must be there as
  // well, under the index of the first song.
  EXPECT_EQ(stage.playContext->liveValuesAt(0), (SetlistLiveValues{2, 0}));
  EXPECT_TRUE(savedEntries.isEmpty()) << "nothing stored";
  // Plays the part of the stage moving on to the second song. The view behind it follows at once,
  // so the user returns to the song last played.
  stage.playContext->atIndex(1).notifyIndexChanged(1);
  EXPECT_EQ(state().song().id, second.id);
  EXPECT_EQ(state().playContext()->index(), 1);
}

TEST_F(ChartViewCommands, PerformFromTheLibraryStartsFromTheViewsValues) {
  openSong(givenSong(QStringLiteral("One"), kCommandsChart, QStringLiteral("G")));
  state().transpose(-3);
  state().changeCapo(1);
  state().perform();
  ASSERT_EQ(performed.size(), 1u);
  // Outside a set there is no play context to carry live values, so transpose and capo travel in
  // the inputs alone.
  EXPECT_FALSE(performed.front().playContext);
  EXPECT_EQ(performed.front().transpose, -3);
  EXPECT_EQ(performed.front().capo, 1);
}

TEST_F(ChartViewCommands, EditHoldsRowUpdatesAndAppliesTheStoredSongOnReturn) {
  const Song song = givenSong(QStringLiteral("Sway"), kCommandsChart);
  openSong(song);
  root.key(Qt::Key_E);
  // Waits until the editor page is the current route, since the hold on row updates is tested with
  // the editor open.
  pumpUntil([&] { return editor && root.navigator->currentRoute() == editor; });
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited.front().song->id, song.id);
  EXPECT_FALSE(edited.front().openFilePicker);
  Song renamed = song;
  renamed.title = u"Sway again"_qs;
  // Stores a new title while the editor is open. The view keeps the old one until the editor
  // closes, then takes over the stored song.
  runTask(repositories->songs().update(renamed));
  drainEvents();
  EXPECT_EQ(state().song().title, u"Sway"_qs) << "held while the editor is open";
  root.navigator->pop();
  pumpUntil([&] { return state().song().title == u"Sway again"_qs; });
}

TEST_F(ChartViewCommands, SongInfoTellsTheHistoryAndACopyOpensItsOriginal) {
  // The title contains markup characters, so the images show how the dialog displays a title that
  // looks like rich text.
  const Song song = givenSong(QStringLiteral("Sway <b>live</b>"), kCommandsChart, QStringLiteral("G"));
  openSong(song);
  QvDialog* dialog = openSongInfo();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->spec().title, u"Song info"_qs);
  writeCommandsImage(u"song_info_dark"_qs);
  root.key(Qt::Key_Escape);
  // The dialog must have left the navigator before the theme changes and the dialog is opened
  // again, or the next lookup could find the old one.
  pumpUntil([&] { return !qobject_cast<DialogRoute*>(root.navigator->currentRoute()); });
  useTheme(AppThemeChoice::warmUp);
  ASSERT_TRUE(openSongInfo());
  writeCommandsImage(u"song_info_light"_qs);
  root.key(Qt::Key_Escape);
  pumpUntil([&] { return !qobject_cast<DialogRoute*>(root.navigator->currentRoute()); });
  useTheme(AppThemeChoice::backstage);
  // Destroys the first view before the copy is opened, so that state() and the navigator deal with
  // a single chart.
  delete screen.data();
  drainEvents();

  // A conflict copy names its original and opens it in the same view.
  NewSong split;
  split.bandId = song.bandId;
  split.title = QStringLiteral("Sway (copy)");
  split.updatedBy = QStringLiteral("local-user");
  split.chordproBody = u"{title: Sway}\n[D]Other words\n"_qs;
  // This link to the first song is what makes the dialog name the original and offer to open it.
  split.conflictOf = song.id;
  openSong(runTask(repositories->songs().create(split)));
  dialog = openSongInfo();
  ASSERT_TRUE(dialog);
  writeCommandsImage(u"song_info_conflict_copy"_qs);
  pressButton(dialog, u"Open original"_qs);
  // state() is still the view that showed the copy; it changes its song instead of a second view
  // being opened.
  pumpUntil([&] { return state().song().id == song.id; });
  EXPECT_FALSE(qobject_cast<DialogRoute*>(root.navigator->currentRoute())) << "the dialog closed first";
}

}  // namespace
}  // namespace qv::test
