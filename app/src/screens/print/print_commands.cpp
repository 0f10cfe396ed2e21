/*
 * Builds the print preview's commands, the help rows made from them, and the four lists of paper,
 * margin, column and line spacing choices. Each call of commands() makes a fresh list from the
 * screen's present values: labels, icons and value texts are snapshots, while actions, enabled
 * tests and choice callbacks go back to the live screen through a QPointer. What the screen can
 * do, asked through rerenders(), hasColumns(), hasMargins() and the request's reflows flag,
 * decides which commands are in the list. shortcutRows() calls commands() again, so the help
 * follows the same conditions.
 */
#include "screens/print/print_commands.h"

#include "core/background_task.h"
#include "keyboard/key_activator.h"
#include "keyboard/key_texts.h"
#include "menu/screen_shortcuts.h"
#include "screens/print/print_glyphs.h"
#include "screens/print/print_option_marks.h"
#include "screens/print/print_preview_options.h"
#include "screens/print/print_preview_screen.h"

#include <QPointer>
#include <array>

namespace qv {
namespace {

// The order in these arrays is the order of the rows shown, and a row's index is turned back into
// a value through the same array. A value left out of its array cannot be picked, and no row is
// reported as selected while the screen holds it.
constexpr std::array kPrintPapers{PrintPaper::letter, PrintPaper::a4};
constexpr std::array kPrintMarginValues{PrintMargins::standard, PrintMargins::narrow};
constexpr std::array kPrintColumnValues{PrintColumns::one, PrintColumns::two, PrintColumns::auto_};
constexpr std::array kPrintSpacings{PrintLineSpacing::compact, PrintLineSpacing::normal, PrintLineSpacing::relaxed,
                                    PrintLineSpacing::doubleSpaced};

// The list of `values`, its current index asked of `current` and each pick
// handed to `choose`, while the screen lives.
template <class T, size_t N>
ChoiceListConfig choicesOf(PrintPreviewScreen& screen, const std::array<T, N>& values, qreal width,
                           std::function<ChoiceListOption(T)> option, T (PrintPreviewScreen::*current)() const,
                           void (PrintPreviewScreen::*choose)(T)) {
  // The options are built once, in array order. Both callbacks below rely on that, since they
  // treat a row's index as the index into `values`.
  ChoiceListConfig config;
  for (const T value : values) config.options.push_back(option(value));
  // The config may outlive the screen, so the callbacks hold a QPointer, which turns null when the
  // screen is destroyed, and their own copy of `values`.
  QPointer<PrintPreviewScreen> self(&screen);
  config.selectedIndex = [self, values, current] {
    if (!self) return -1;
    // The value is read from the screen at each call, so a change made elsewhere, such as by
    // another list over the same screen, gives the right index without building the config again.
    const T now = (self->*current)();
    for (size_t index = 0; index < N; ++index) {
      if (values[index] == now) return static_cast<int>(index);
    }
    // The current value is not among the listed ones; the answer is the same -1 as for a screen
    // that has gone.
    return -1;
  };
  // The range is checked before the cast, because -1 as a size_t would be a huge index. With the
  // two papers, index 1 calls setPaper(a4), while -1 and 2 are ignored.
  config.onSelect = [self, values, choose](int index) {
    if (self && index >= 0 && index < static_cast<int>(N)) (self->*choose)(values[static_cast<size_t>(index)]);
  };
  config.width = width;
  return config;
}

// Wraps a glyph as an icon builder. Each call makes a new view without a parent, so the caller has
// to take ownership of it.
MenuIconBuilder glyphIcon(PrintGlyph glyph) {
  return [glyph](qreal size, const QColor& color) -> QWidget* { return new PrintGlyphView(glyph, size, color); };
}

// Shift is part of the activator, so a key that should work both with and without Shift is listed
// twice by the commands below.
KeyActivator plainKey(Qt::Key key, bool shift = false) { return {.key = key, .shift = shift}; }
KeyActivator ctrlKey(Qt::Key key, bool shift = false) { return {.key = key, .ctrl = true, .shift = shift}; }

// The common base of the preview's commands: sets the id, label, action and menu section, and
// leaves keys, icon, choices and enabled test to the caller. `run` may be empty, as it is for the
// commands that only open a list of choices; their action then does nothing.
Command printCommand(QString id, QString label, std::function<void(PrintPreviewScreen&)> run,
                     QPointer<PrintPreviewScreen> self) {
  Command command;
  command.id = std::move(id);
  command.label = std::move(label);
  // The widget passed to the action is ignored; the command works on the screen it was made for,
  // and only while that screen lives.
  command.action = [self, run = std::move(run)](QWidget*) {
    if (self && run) run(*self);
  };
  command.showInMenu = true;
  command.section = MenuSection::share;
  return command;
}

}  // namespace

// T is named in the call because a lambda gives the compiler nothing to deduce the std::function
// parameter from; the array's size is still deduced. The detail text tests for letter alone, so a
// further paper would show the A4 measurements unless it gets a case of its own.
ChoiceListConfig printPaperChoices(PrintPreviewScreen& screen) {
  return choicesOf<PrintPaper>(
      screen, kPrintPapers, 220,
      [](PrintPaper paper) {
        return ChoiceListOption{
            labelOf(paper),
            [paper](qreal size, const QColor& color) -> QWidget* { return paperMark(paper, size, color); },
            paper == PrintPaper::letter ? QStringLiteral("8.5 x 11 in") : QStringLiteral("210 x 297 mm")};
      },
      &PrintPreviewScreen::paper, &PrintPreviewScreen::setPaper);
}

ChoiceListConfig printMarginChoices(PrintPreviewScreen& screen) {
  return choicesOf<PrintMargins>(
      screen, kPrintMarginValues, 200,
      [](PrintMargins margins) {
        return ChoiceListOption{
            labelOf(margins),
            [margins](qreal size, const QColor& color) -> QWidget* { return marginsMark(margins, size, color); },
            marginDetail(margins)};
      },
      &PrintPreviewScreen::margins, &PrintPreviewScreen::setMargins);
}

ChoiceListConfig printColumnChoices(PrintPreviewScreen& screen) {
  return choicesOf<PrintColumns>(
      screen, kPrintColumnValues, 290,
      [](PrintColumns columns) {
        std::optional<QString> detail;
        // Only the automatic row carries a detail; the other two leave it unset.
        if (columns == PrintColumns::auto_) detail = QStringLiteral("two when it saves a page");
        return ChoiceListOption{
            labelOf(columns),
            [columns](qreal size, const QColor& color) -> QWidget* { return columnsMark(columns, size, color); },
            detail};
      },
      &PrintPreviewScreen::columns, &PrintPreviewScreen::setColumns);
}

ChoiceListConfig printLineSpacingChoices(PrintPreviewScreen& screen) {
  return choicesOf<PrintLineSpacing>(
      screen, kPrintSpacings, 176,
      [](PrintLineSpacing spacing) {
        return ChoiceListOption{
            labelOf(spacing),
            [spacing](qreal size, const QColor& color) -> QWidget* { return lineSpacingMark(spacing, size, color); },
            std::nullopt};
      },
      &PrintPreviewScreen::lineSpacing, &PrintPreviewScreen::setLineSpacing);
}

// The order of the push_back calls is the order of the list, and shortcutRows() keeps it. The
// blocks under rerenders() are kept apart for that reason: they place the columns between the
// chord commands and the text sizes. Labels and icons are fixed when the list is made, so they
// show a later change only after another call.
std::vector<Command> PrintPreviewScreen::commands() {
  const QPointer<PrintPreviewScreen> self(this);
  const QString autoFitHint = withKeyHint(QStringLiteral("Auto-fit"), QStringLiteral("0"));
  std::vector<Command> list;

  // The zoom is read when the command runs, not when the list is built, so repeated use of one
  // command keeps adding steps.
  Command zoomIn = printCommand(
      QStringLiteral("print.zoomIn"), QStringLiteral("Zoom in"),
      [](PrintPreviewScreen& screen) { screen.setZoom(screen.zoom() + kPrintZoomStep); }, self);
  // Where plus is Shift and the equals key, the press can arrive as either key with Shift held;
  // Ctrl with an unshifted equals, or with the plus of a number pad, comes without it. All four
  // forms are listed so that each one zooms in.
  zoomIn.activators = {ctrlKey(Qt::Key_Equal), ctrlKey(Qt::Key_Equal, true), ctrlKey(Qt::Key_Plus, true),
                       ctrlKey(Qt::Key_Plus)};
  zoomIn.keysLabel = QStringLiteral("Ctrl +");
  zoomIn.iconBuilder = glyphIcon(PrintGlyph::zoomIn);
  list.push_back(std::move(zoomIn));

  Command zoomOut = printCommand(
      QStringLiteral("print.zoomOut"), QStringLiteral("Zoom out"),
      [](PrintPreviewScreen& screen) { screen.setZoom(screen.zoom() - kPrintZoomStep); }, self);
  zoomOut.activators = {ctrlKey(Qt::Key_Minus)};
  zoomOut.keysLabel = primaryCombo(QStringLiteral("-"));
  zoomOut.iconBuilder = glyphIcon(PrintGlyph::zoomOut);
  list.push_back(std::move(zoomOut));

  Command zoomReset = printCommand(
      QStringLiteral("print.zoomReset"), QStringLiteral("Reset zoom"),
      [](PrintPreviewScreen& screen) { screen.setZoom(1.0); }, self);
  zoomReset.activators = {ctrlKey(Qt::Key_0)};
  zoomReset.keysLabel = primaryCombo(QStringLiteral("0"));
  zoomReset.iconBuilder = glyphIcon(PrintGlyph::fitScreen);
  list.push_back(std::move(zoomReset));

  if (rerenders()) {
    Command chords = printCommand(
        QStringLiteral("print.chords"), QStringLiteral("Show/Hide chords"),
        [](PrintPreviewScreen& screen) { screen.toggleChords(); }, self);
    chords.activators = {plainKey(Qt::Key_H)};
    chords.keysLabel = QStringLiteral("H");
    chords.iconBuilder = glyphIcon(PrintGlyph::musicNote);
    list.push_back(std::move(chords));

    // Asked of the screen whenever the enabled state is needed, unlike the labels, so hiding the
    // chords disables both commands even in a list built earlier.
    const auto chordsShown = [self] { return self && self->chordsShown(); };
    Command position = printCommand(
        QStringLiteral("print.position"),
        inline_ ? QStringLiteral("Chords above lyrics") : QStringLiteral("Chords inline"),
        [](PrintPreviewScreen& screen) { screen.toggleInline(); }, self);
    position.iconBuilder = [inlineChords = inline_](qreal size, const QColor& color) -> QWidget* {
      return chordPositionMark(inlineChords, size, color);
    };
    position.enabledWhen = chordsShown;
    list.push_back(std::move(position));

    Command shading = printCommand(
        QStringLiteral("print.shading"), shaded_ ? QStringLiteral("Unshade chords") : QStringLiteral("Shade chords"),
        [](PrintPreviewScreen& screen) { screen.toggleShading(); }, self);
    // The mark is filled only when the shading can be seen. With shading on but the chords hidden,
    // the label still reads "Unshade chords", the mark is empty and the command is disabled.
    shading.iconBuilder = [filled = showChords_ && shaded_](qreal size, const QColor& color) -> QWidget* {
      return chordShadingMark(filled, size, color);
    };
    shading.enabledWhen = chordsShown;
    list.push_back(std::move(shading));
  }

  if (hasColumns()) {
    // No run function: the work is done by the setter behind `choices`, and valueText shows the
    // value held when the list was built.
    Command columns = printCommand(QStringLiteral("print.columns"), QStringLiteral("Columns"), {}, self);
    columns.iconBuilder = [value = columns_](qreal size, const QColor& color) -> QWidget* {
      return columnsMark(value, size, color);
    };
    columns.choices = printColumnChoices(*this);
    columns.valueText = labelOf(columns_);
    list.push_back(std::move(columns));
  }

  if (rerenders()) {
    Command smaller = printCommand(
        QStringLiteral("print.smaller"), QStringLiteral("Smaller text · ") + autoFitHint,
        [](PrintPreviewScreen& screen) { screen.changeSize(-1); }, self);
    // The plain minus, plus and zero keys change the text, and the same keys with Ctrl change the
    // zoom. The Ctrl flag alone tells the two groups apart.
    smaller.activators = {plainKey(Qt::Key_Minus)};
    smaller.keysLabel = QStringLiteral("-");
    smaller.iconBuilder = glyphIcon(PrintGlyph::textDecrease);
    list.push_back(std::move(smaller));

    Command bigger = printCommand(
        QStringLiteral("print.bigger"), QStringLiteral("Bigger text · ") + autoFitHint,
        [](PrintPreviewScreen& screen) { screen.changeSize(1); }, self);
    bigger.activators = {plainKey(Qt::Key_Equal), plainKey(Qt::Key_Equal, true), plainKey(Qt::Key_Plus, true),
                         plainKey(Qt::Key_Plus)};
    bigger.keysLabel = QStringLiteral("+");
    bigger.iconBuilder = glyphIcon(PrintGlyph::textIncrease);
    list.push_back(std::move(bigger));

    Command autoFit = printCommand(
        QStringLiteral("print.auto"), QStringLiteral("Auto-fit text"),
        [](PrintPreviewScreen& screen) { screen.resetSize(); }, self);
    autoFit.activators = {plainKey(Qt::Key_0)};
    autoFit.keysLabel = QStringLiteral("0");
    autoFit.iconBuilder = glyphIcon(PrintGlyph::fitScreen);
    list.push_back(std::move(autoFit));
  }

  // Paper depends on the request's reflows flag directly, whereas margins, columns and line
  // spacing have their own tests.
  if (request_.reflows) {
    Command paper = printCommand(QStringLiteral("print.paper"), QStringLiteral("Paper"), {}, self);
    paper.iconBuilder = [value = paper_](qreal size, const QColor& color) -> QWidget* {
      return paperMark(value, size, color);
    };
    paper.choices = printPaperChoices(*this);
    paper.valueText = labelOf(paper_);
    list.push_back(std::move(paper));
  }

  if (hasMargins()) {
    Command margins = printCommand(QStringLiteral("print.margins"), QStringLiteral("Margins"), {}, self);
    margins.iconBuilder = [value = margins_](qreal size, const QColor& color) -> QWidget* {
      return marginsMark(value, size, color);
    };
    margins.choices = printMarginChoices(*this);
    margins.valueText = labelOf(margins_);
    list.push_back(std::move(margins));
  }

  if (hasColumns()) {
    Command spacing = printCommand(QStringLiteral("print.lineSpacing"), QStringLiteral("Line spacing"), {}, self);
    spacing.iconBuilder = [value = lineSpacing_](qreal size, const QColor& color) -> QWidget* {
      return lineSpacingMark(value, size, color);
    };
    spacing.choices = printLineSpacingChoices(*this);
    spacing.valueText = labelOf(lineSpacing_);
    list.push_back(std::move(spacing));
  }

  // This command is given neither a key nor a key label, so shortcutRows() has no row for it.
  Command pdf = printCommand(
      QStringLiteral("print.pdf"), QStringLiteral("Save as PDF..."),
      [](PrintPreviewScreen& screen) {
        runDetached(&screen, QStringLiteral("print preview save as PDF"), screen.savePdf());
      },
      self);
  pdf.iconBuilder = glyphIcon(PrintGlyph::pdfFile);
  list.push_back(std::move(pdf));

  if (rerenders()) {
    Command text = printCommand(
        QStringLiteral("print.text"), QStringLiteral("Save as text..."),
        [](PrintPreviewScreen& screen) {
          runDetached(&screen, QStringLiteral("print preview save as text"), screen.saveText());
        },
        self);
    text.activators = {plainKey(Qt::Key_T)};
    text.keysLabel = QStringLiteral("T");
    text.iconBuilder = glyphIcon(PrintGlyph::save);
    list.push_back(std::move(text));
  }

  Command send = printCommand(
      QStringLiteral("print.send"), QStringLiteral("Print"),
      [](PrintPreviewScreen& screen) { runDetached(&screen, QStringLiteral("print preview print"), screen.print()); },
      self);
  // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, so
  // both are needed.
  send.activators = {plainKey(Qt::Key_Return), plainKey(Qt::Key_Enter)};
  send.keysLabel = QStringLiteral("Enter");
  send.helpText = QStringLiteral("Send these pages to the printer");
  send.iconBuilder = glyphIcon(PrintGlyph::printer);
  list.push_back(std::move(send));
  return list;
}

// Puts three fixed scrolling rows first, as no command in the list stands for them, then adds the
// commands that have a key label. A new command with a keysLabel appears in the help without a
// change here.
std::vector<ShortcutEntry> PrintPreviewScreen::shortcutRows() {
  std::vector<ShortcutEntry> rows;
  const auto helpRow = [](QString keys, QString description) {
    ShortcutEntry row;
    row.keysLabel = std::move(keys);
    row.description = std::move(description);
    return row;
  };
  rows.push_back(helpRow(QStringLiteral("Up / Down"), QStringLiteral("Scroll a line")));
  rows.push_back(helpRow(QStringLiteral("PgUp / PgDn"), QStringLiteral("Scroll a screen")));
  rows.push_back(helpRow(QStringLiteral("Home / End"), QStringLiteral("First / last page")));
  for (const Command& command : commands()) {
    if (command.keysLabel) rows.push_back(command.toShortcutEntry(shortcuts_));
  }
  return rows;
}

}  // namespace qv
