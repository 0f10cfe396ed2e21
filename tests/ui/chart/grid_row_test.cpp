// Grid rows: the cell raster of a section, the shown cell texts, the
// drawn row (marks, cells, hidden chords, uniform shrink), its accessible
// chord buttons and taps, and the chord help dialog a tap opens.
#include "ui/chart/grid_row.h"

#include "chordpro/chordpro_parser.h"
#include "settings/app_theme_choice.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/chart/chart_accessible.h"
#include "ui/chart/chart_canvas.h"
#include "ui/chart/grid_chord_help.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// The grid rows of a chart whose only section is a grid of `rows`.
std::vector<std::shared_ptr<const GridLine>> gridOf(const QString& rows) {
  // The directives around the rows make the parser read them as one grid section, so the lines
  // share one catalogue of cells and one section width.
  const ChordProSongPtr song =
      parseChordPro(QStringLiteral("{start_of_grid}\n") + rows + QStringLiteral("\n{end_of_grid}\n"));
  std::vector<std::shared_ptr<const GridLine>> out;
  for (const SectionPtr& section : song->sections()) {
    for (const LinePtr& line : section->lines()) {
      // The kind check is what makes the static cast valid; lines of other kinds are skipped.
      if (line->kind() == LineKind::grid) out.push_back(std::static_pointer_cast<const GridLine>(line));
    }
  }
  return out;
}

using GridTokenMeasure = std::function<double(const GridToken&)>;

// Widths by token text; chords by length unless named.
GridTokenMeasure widths(std::map<QString, qreal> named, qreal chord = 18) {
  // The map is moved into the closure, so the returned measure owns its data and may outlive this
  // call. A named width wins even for a chord; other chords all get the same `chord` width, and
  // what is neither named nor a chord measures 0.
  return [named = std::move(named), chord](const GridToken& token) {
    auto found = named.find(token.text());
    if (found != named.end()) return found->second;
    return token.chord() ? chord : 0.0;
  };
}

ChartTextStyle styleOf(qreal size, QColor color, bool bold = false) {
  ChartTextStyle style;
  // Only the families are taken from the test font; the size comes from the caller, not from the
  // 20 given here.
  style.families = testFont(20).families();
  style.size = size;
  style.color = color;
  if (bold) style.weight = QFont::Bold;
  return style;
}

GridRow::Options rowOptions(int capo = 0, bool showChords = true, std::optional<ChordPatch> patch = std::nullopt) {
  GridRow::Options options;
  options.capo = capo;
  options.chordStyle = styleOf(17, QColor(0xFF3A43C4), true);
  options.textStyle = styleOf(20, QColor(0xFF202020));
  options.showChords = showChords;
  // 1.9 times the chord size of 17, so 32.3. The tests below repeat this product in their expected
  // heights and marks, so change them together.
  options.rowHeight = 1.9 * 17;
  options.patch = patch;
  return options;
}

TEST(GridLayout, CellWidthComesFromTheSectionCatalogue) {
  struct Case {
    const char* name;
    QString rows;
    GridTokenMeasure measure;
    // The widest token that counts plus the bar width of 13: 18 + 13 = 31, 7 + 13 = 20, and 25 +
    // 13 = 38 where the grid has no chords and "/" is wider than "%".
    qreal cell;
  };
  const std::vector<Case> cases = {
      {"chords up to 18 wide", "| G . C . | D7 |", widths({}, 18), 31},
      {"no chord wider than 7", "| G . C . |", widths({}, 7), 20},
      {"only % and /: they decide, . never", "| % . / . |", widths({{"%", 10}, {"/", 25}, {".", 100}}), 38},
      {"a wide %% beside chords is ignored", "| G %% | C . |", widths({{"%%", 60}}, 18), 31},
  };
  for (const Case& c : cases) {
    const auto lines = gridOf(c.rows);
    ASSERT_FALSE(lines.empty()) << c.name;
    const GridLayout layout(*lines.front(), c.measure, 20);
    EXPECT_DOUBLE_EQ(layout.barWidth, 13) << c.name;
    EXPECT_DOUBLE_EQ(layout.cellWidth, c.cell) << c.name;
  }
  const GridLayout wide(*gridOf("| G %% | C . |").front(), widths({{"%%", 60}}, 18), 20);
  // A cell of 31 leaves 31 - 13 = 18 beside the bar, so a token of 60 is drawn at 18 / 60 = 0.3.
  // Tokens that fit keep scale 1 and are not enlarged.
  EXPECT_DOUBLE_EQ(wide.cellScale(60), 18.0 / 60);
  EXPECT_DOUBLE_EQ(wide.cellScale(18), 1);
  EXPECT_DOUBLE_EQ(wide.cellScale(5), 1);
}

TEST(GridLayout, TokensWalkTheRasterAndEveryRowIsTheSectionWide) {
  const auto lines = gridOf("| G . | C |\n| G | |: C . . . |");
  ASSERT_EQ(lines.size(), 2U);
  const GridLayout first(*lines[0], widths({}, 18), 20);
  const qreal b = first.barWidth;
  const qreal c = first.cellWidth;
  // With b = 13 and c = 31 this is 0, 13, 44, 62, 75, 93. A bar sits at the number of cells before
  // it times c, and a cell's content starts b further right, so a bar token takes no cell of its
  // own.
  const std::vector<qreal> expected = {0, b, b + c, 2 * c, 2 * c + b, 3 * c};
  // Stops the test on a wrong count, as the loop below indexes both vectors.
  ASSERT_EQ(first.tokenOffsets.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(first.tokenOffsets[i], expected[i]) << i;
  EXPECT_DOUBLE_EQ(first.width, 3 * c + b);

  const GridLayout second(*lines[1], widths({}, 18), 20);
  EXPECT_DOUBLE_EQ(second.tokenOffsets[2], second.tokenOffsets[3]);  // "|" then "|:"
  // The second row is the longest with five cells, so the section is 5 * 31 + 13 = 168 wide. The
  // first row keeps its own width of 3 * 31 + 13 = 106 but reports the same section width.
  EXPECT_DOUBLE_EQ(first.gridWidth, 5 * c + b);
  EXPECT_DOUBLE_EQ(second.gridWidth, first.gridWidth);
  EXPECT_LT(first.width, first.gridWidth);
}

TEST(GridTokenText, ShowsTheCapoShapeInTheNotationAndTheCellFollowsIt) {
  const auto line = gridOf("| A . % Bb |").front();
  const std::vector<GridTokenPtr>& tokens = line->tokens();
  EXPECT_EQ(gridTokenText(*tokens[1], 0, ChordNotation::standard), "A");
  // Capo 2 shows the shape two semitones lower, so a written A appears as G.
  EXPECT_EQ(gridTokenText(*tokens[1], 2, ChordNotation::standard), "G");
  EXPECT_EQ(gridTokenText(*tokens[2], 0, ChordNotation::standard), "");
  EXPECT_EQ(gridTokenText(*tokens[3], 0, ChordNotation::standard), "%");
  EXPECT_EQ(gridTokenText(*tokens[4], 0, ChordNotation::german), "B");

  const auto wide = gridOf("| Bbmaj7 . |").front();
  const ChartTextStyle chord = styleOf(20, Qt::black, true);
  const ChartTextStyle text = styleOf(20, Qt::black);
  // The two layouts differ in notation only. German writes Bb as B, so the shown text is shorter,
  // and the cell must be measured from that text and not from the chord as written.
  const qreal standard = gridRowLayout(*wide, 0, ChordNotation::standard, chord, text).cellWidth;
  const qreal german = gridRowLayout(*wide, 0, ChordNotation::german, chord, text).cellWidth;
  EXPECT_LT(german, standard);
  EXPECT_DOUBLE_EQ(standard, chartTextWidth("Bbmaj7", chord) + 13);
  // The build-wide memo answers the same as measuring afresh.
  GridCellWidths memo;
  EXPECT_DOUBLE_EQ(gridRowLayout(*wide, 0, ChordNotation::german, chord, text, &memo).cellWidth, german);
  // The memo has already served the German layout here, so this checks that it does not hand that
  // width back for the standard notation.
  EXPECT_DOUBLE_EQ(gridRowLayout(*wide, 0, ChordNotation::standard, chord, text, &memo).cellWidth, standard);
}

TEST(GridRow, MarksCellsAndHiddenChords) {
  const auto line = gridOf("|: G . % | C :|").front();
  const GridRow row(line, rowOptions());
  const GridLayout& layout = row.gridLayout();
  // The marks of "|:" at offset 0, then of ":|" at its offset.
  std::vector<GridRow::Mark> expected;
  for (const auto& [text, offset] :
       {std::pair{QStringLiteral("|:"), layout.tokenOffsets[0]}, std::pair{QStringLiteral("|"), layout.tokenOffsets[4]},
        std::pair{QStringLiteral(":|"), layout.tokenOffsets[6]}}) {
    // Mark positions and sizes are fractions: x and width are multiplied by the bar width, y and
    // height by the row height. Only x is then shifted by the token's offset.
    for (const GridBarMark& m : gridBarMarks(text)) {
      expected.push_back(
          {QRectF(offset + m.x * layout.barWidth, m.y * 1.9 * 17, m.width * layout.barWidth, m.height * 1.9 * 17),
           m.dot});
    }
  }
  // The marks are compared by index, so their order counts too: bar tokens from left to right, and
  // within a token the order of gridBarMarks.
  ASSERT_EQ(row.marks().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(row.marks()[i].rect, expected[i].rect) << i;
    EXPECT_EQ(row.marks()[i].dot, expected[i].dot) << i;
  }
  EXPECT_TRUE(std::ranges::any_of(row.marks(), [](const GridRow::Mark& m) { return m.dot; }));

  const auto shownOf = [](const GridRow& r) {
    QStringList out;
    for (const GridRow::Cell& cell : r.cells()) out << (cell.shown ? cell.text : QStringLiteral("_"));
    return out;
  };
  EXPECT_EQ(shownOf(row), (QStringList{"G", "_", "%", "C"}));  // "." keeps its slot, shows nothing
  EXPECT_FALSE(row.cells()[0].patched);
  // Hiding chords blanks only the chord cells: "%" stays, the marks stay, and no cell moves, so
  // the raster looks the same with and without chords.
  const GridRow hidden(line, rowOptions(0, false));
  EXPECT_EQ(shownOf(hidden), (QStringList{"_", "_", "%", "_"}));
  EXPECT_EQ(hidden.marks().size(), row.marks().size());
  EXPECT_EQ(hidden.cells()[3].left, row.cells()[3].left);

  const ChordPatch patch{QColor(0x403A43C4), std::nullopt, 1, 4, 3, std::nullopt};
  const GridRow patched(line, rowOptions(0, true, patch));
  // The patch belongs to chords: cell 0 holds G and gets it, cell 2 holds "%" and does not.
  EXPECT_TRUE(patched.cells()[0].patched);
  EXPECT_FALSE(patched.cells()[2].patched);

  GridRow::Options colourless = rowOptions();
  // A default QColor is invalid, and without a valid text colour the row makes no marks at all.
  colourless.textStyle.color = QColor();
  EXPECT_TRUE(GridRow(line, colourless).marks().empty());
}

TEST(GridRow, MarksArePaintedInTheTextColourAtAlpha055) {
  const auto line = gridOf("|| G . |").front();
  GridRow row(line, rowOptions());
  // The layout must come first, because the image below is sized from the row's size.
  row.layout(ChartHeaderConstraints{});
  // Magnified, so a thin mark covers whole pixels.
  QImage image(row.size().toSize() * 8 + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels. On a transparent ground the alpha read back is that of the
  // mark alone.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(8, 8);
  row.paint(painter);
  painter.end();
  const QRectF mark = row.marks().front().rect;
  // The mark's rectangle is in row coordinates, so its centre is multiplied by the painter's scale
  // of 8 to find the image pixel.
  const QColor inked = image.pixelColor((mark.center() * 8).toPoint());
  EXPECT_NEAR(inked.alphaF(), 0.55, 0.02);
  EXPECT_NEAR(inked.red(), 0x20, 2);  // premultiplied storage rounds
  EXPECT_NEAR(inked.blue(), 0x20, 2);
}

TEST(GridRow, AWideRowShrinksUniformlyNeverGrows) {
  const auto lines = gridOf("| G . C . | D . E . |\n| G |");
  GridRow first(lines[0], rowOptions());
  GridRow second(lines[1], rowOptions());
  // The width of the whole section, four cells and a bar, which both rows share.
  const qreal natural = first.gridLayout().gridWidth;
  // Offered three times its width, the row keeps its natural size and scale 1.
  EXPECT_EQ(first.layout(ChartHeaderConstraints{0, natural * 3}), QSizeF(natural, 1.9 * 17));
  EXPECT_DOUBLE_EQ(first.scale(), 1);
  const QSizeF half = first.layout(ChartHeaderConstraints{0, natural / 2});
  EXPECT_DOUBLE_EQ(first.scale(), 0.5);
  EXPECT_NEAR(half.width(), natural / 2, 1e-9);
  EXPECT_NEAR(half.height(), 1.9 * 17 / 2, 1e-9);
  // This row has one cell and would fit the offered width by itself. Its scale follows the section
  // width instead, so chords keep the same size and columns line up from row to row.
  second.layout(ChartHeaderConstraints{0, natural / 2});
  EXPECT_DOUBLE_EQ(second.scale(), 0.5);  // the section's rows shrink alike
  // drySize must predict what layout returns for the same constraints, including the shrunken
  // height.
  EXPECT_EQ(first.drySize(ChartHeaderConstraints{0, natural / 2}), half);
}

// A canvas of grid rows in a window with a navigator, for taps and dialogs.
struct GridWindow {
  // The one owner held here. The pointers below are borrowed: `first` points at a row handed over
  // to the canvas, so it must not be used after the canvas drops its rows.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Navigator* navigator = nullptr;
  ChartCanvas* canvas = nullptr;
  const GridRow* first = nullptr;

  GridWindow(const QString& rows, GridRow::Options options) {
    window->setFont(testFont(14));
    // Parented to the window, which deletes it. It is set up before the canvas and its rows are
    // built.
    new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::backstage));
    auto* home = new QWidget;
    canvas = new ChartCanvas(home);
    (new QVBoxLayout(home))->addWidget(canvas);
    navigator = new Navigator(home);
    (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(navigator);
    std::vector<std::unique_ptr<ChartRowItem>> items;
    std::vector<ChartRowKind> kinds;
    for (const auto& line : gridOf(rows)) {
      items.push_back(std::make_unique<GridRow>(line, options));
      // Taken before the vector is moved into the canvas; moving a unique_ptr leaves the row at
      // the same address, so the pointer stays valid.
      if (!first) first = static_cast<const GridRow*>(items.back().get());
      kinds.push_back(ChartRowKind::line);
    }
    canvas->setRows(std::move(items), std::move(kinds));
    canvas->setViewportHeight(400);
    window->resize(700, 500);
    window->show();
    QApplication::setActiveWindow(window.get());
    // Lets the event loop run, so the window is shown and laid out before a test clicks at a
    // position taken from a row's size.
    QTest::qWait(50);
  }

  const GridRow& row() const { return *first; }
  // A cell's content is cellWidth less barWidth wide, hence the half of that from its left edge.
  // No scale and no row offset is added, so the point suits the first row at scale 1.
  QPoint cellCentre(size_t cell) const {
    const GridRow::Cell& c = row().cells()[cell];
    const GridLayout& l = row().gridLayout();
    return QPointF(c.left + (l.cellWidth - l.barWidth) / 2, row().size().height() / 2).toPoint();
  }
};

TEST(GridRow, ChordCellsAreKeyedButtonsAndATapOpensTheCapoShape) {
  // Declared before the window, so it outlives the callback that captures it by reference.
  std::vector<QString> taps;
  GridRow::Options options = rowOptions(2);
  options.onChordTap = [&](const Chord& chord) { taps.push_back(chord.text()); };
  GridWindow shown("| A % . D |", options);
  // Needed before the query below, which asks Qt for the canvas's accessible interface.
  installChartAccessibility();
  const QList<ChartAccessibleElement> elements = shown.row().accessibleElements();
  ASSERT_EQ(elements.size(), 2);
  // The key is the written line plus the token's character position in it: A stands at 2 and D at
  // 8. Equal chords in one row thus get different keys, and the capo changes the text but not the
  // key.
  EXPECT_EQ(elements[0].key, "grid-cell-| A % . D |-2");
  EXPECT_EQ(elements[0].text, "G");
  EXPECT_TRUE(elements[0].button);
  EXPECT_EQ(elements[1].key, "grid-cell-| A % . D |-8");
  EXPECT_EQ(elements[1].text, "C");

  QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(shown.canvas);
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(canvas->childCount(), 2);
  EXPECT_EQ(canvas->child(0)->role(), QAccessible::Button);
  EXPECT_EQ(canvas->child(0)->text(QAccessible::Name), "G");

  QTest::mouseClick(shown.canvas, Qt::LeftButton, {}, shown.cellCentre(0));
  // The tap passes on the capo shape G, not the written A.
  EXPECT_EQ(taps, std::vector<QString>{"G"});
  EXPECT_FALSE(shown.row().hitTest(shown.cellCentre(1)));  // "%"
  EXPECT_FALSE(shown.row().hitTest(QPointF(1, 5)));        // the bar
  QTest::mouseClick(shown.canvas, Qt::LeftButton, {}, shown.cellCentre(1));
  EXPECT_EQ(taps.size(), 1U);
}

// Returns null while no chord help is open, so callers check the result before using it.
ChordHelpPanel* openPanel(QWidget* window) {
  QWidget* content = window->findChild<QWidget*>(QStringLiteral("grid-chord-help"));
  return content ? content->findChild<ChordHelpPanel*>() : nullptr;
}

TEST(GridChordHelp, DialogShowsTheStripStartsAtGuitarAndLeavesNothingBehind) {
  // No onChordTap is set here, so the click opens the help dialog instead of calling back.
  GridWindow shown("| A . |", rowOptions(2));
  QTest::mouseClick(shown.canvas, Qt::LeftButton, {}, shown.cellCentre(0));
  QTest::qWait(50);
  // The home page and the dialog on top of it; closing must bring this back to 1.
  ASSERT_EQ(shown.navigator->depth(), 2);
  auto* dialog = shown.window->findChild<QvDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->spec().title, "Chord help");
  EXPECT_EQ(dialog->spec().width, QvDialogWidth::intrinsic);
  EXPECT_FALSE(dialog->spec().confirmLabel.has_value());
  EXPECT_EQ(dialog->spec().cancelShortcut, "Esc");
  QWidget* content = shown.window->findChild<QWidget*>(QStringLiteral("grid-chord-help"));
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->size(), QSize(360, 163));
  ChordHelpPanel* panel = openPanel(shown.window.get());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->config().vertical);
  EXPECT_EQ(panel->config().instrument, ChordDiagramInstrument::guitar);
  EXPECT_EQ(panel->config().enabledInstruments,
            (ChordDiagramInstrumentSet{ChordDiagramInstrument::guitar, ChordDiagramInstrument::piano,
                                       ChordDiagramInstrument::bass4}));
  EXPECT_EQ(panel->config().chords.front().text(), "G");
  writeTestImage(shown.window->grab().toImage(), u"chart", u"grid-chord-help");

  // Calls the panel's own callback directly to switch the instrument, then checks that the same
  // panel took up the change.
  panel->config().onInstrumentChanged(ChordDiagramInstrument::piano);
  EXPECT_EQ(panel->config().instrument, ChordDiagramInstrument::piano);
  // A QPointer turns null when its object is deleted, so it can still be tested after the dialog
  // has closed, where a plain pointer would dangle.
  QPointer<QScrollArea> scroll = panel->scrollArea();
  ASSERT_TRUE(scroll);
  // The key goes to the focused widget, or to the dialog when nothing has the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
  // Gives the dialog time to close and its widgets time to be deleted before both are checked.
  QTest::qWait(400);
  EXPECT_EQ(shown.navigator->depth(), 1);
  EXPECT_FALSE(scroll);

  // The next dialog starts at guitar again; Enter closes it too.
  QTest::mouseClick(shown.canvas, Qt::LeftButton, {}, shown.cellCentre(0));
  QTest::qWait(50);
  ChordHelpPanel* again = openPanel(shown.window.get());
  ASSERT_NE(again, nullptr);
  // Piano was chosen in the dialog before, so guitar here shows that the choice is not carried
  // over.
  EXPECT_EQ(again->config().instrument, ChordDiagramInstrument::guitar);
  QPointer<QScrollArea> secondScroll = again->scrollArea();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown.window.get(), Qt::Key_Return);
  QTest::qWait(400);
  EXPECT_EQ(shown.navigator->depth(), 1);
  EXPECT_FALSE(secondScroll);
}

TEST(GridChordHelp, WithoutANavigatorItFailsAndLeavesNothing) {
  QWidget lone;
  new ThemeScope(&lone, buildAppTheme(AppThemeChoice::backstage));
  bool threw = false;
  try {
    // The widget has a theme but no navigator above it, so the task must end with an exception,
    // which runTask passes on to the catch below.
    runTask(showGridChordHelp(&lone, Chord::parse("G")));
  } catch (const std::exception&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
  // A panel built before the failure must not stay behind as a child of the widget.
  EXPECT_EQ(lone.findChild<ChordHelpPanel*>(), nullptr);
}

}  // namespace
}  // namespace qv::test
