// The chord help panel: its readings and labels, the tile forms, the
// empty and no-voicing cases, the header's width rules, the switcher and
// its menu, the legend, and that nothing in it takes focus.
#include "ui/chord_help/chord_help_panel.h"

#include "ui/chord_help/instrument_diagram.h"
#include "ui/chord_help/instrument_label.h"
#include "ui/chord_help/instrument_switcher.h"
#include "ui/chord_help/panel_test_support.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace qv::test {
namespace {

using I = ChordDiagramInstrument;

// The defaults give a vertical guitar panel, so a call names only what its test varies. No pick
// callback is set; a test that needs one adds it to the returned config.
ChordHelpPanelConfig configOf(std::vector<Chord> chords, bool vertical = true, I instrument = I::guitar,
                              ChordDiagramInstrumentSet enabled = defaultChordDiagramInstruments()) {
  ChordHelpPanelConfig config;
  config.chords = std::move(chords);
  config.vertical = vertical;
  config.instrument = instrument;
  config.enabledInstruments = enabled;
  return config;
}

// Runs over the readings, not the chords, because one chord can fill two tiles. Joining the lines
// with a space makes the result independent of where a label wraps.
QStringList labelsOf(const ChordHelpPanel& panel) {
  QStringList out;
  for (int i = 0; i < static_cast<int>(panel.tiles()->readings().size()); ++i) {
    out << panel.tiles()->labelLines(i).join(u' ');
  }
  return out;
}

TEST(ChordHelpReadings, QualityTwoIsReadAsAdd9AndSus2AndNothingIsMerged) {
  struct Case {
    std::vector<Chord> chords;
    QStringList labels;
  };
  // C2 becomes two readings, and a slash bass is kept on both. Repeated chords stay repeated, so
  // removing duplicates is up to the caller. Text such as N.C. or something that looks like markup
  // comes through as written.
  const std::vector<Case> cases = {
      {chordsOf({"C2", "G"}), {"C2 as Cadd9", "C2 as Csus2", "G"}},
      {chordsOf({"C2/E"}), {"C2/E as Cadd9/E", "C2/E as Csus2/E"}},
      {chordsOf({"C", "C"}), {"C", "C"}},
      {chordsOf({"N.C.", "<b>C</b>"}), {"N.C.", "<b>C</b>"}},
  };
  for (const Case& c : cases) {
    QStringList labels;
    for (const ChordHelpReading& reading : chordHelpReadings(c.chords)) {
      labels << chordHelpLabel(reading, ChordNotation::standard);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(ChordHelpPanel, GermanLabelsOverTheChordsOwnDiagrams) {
  PanelWindow shown(configOf(chordsOf({"B7", "Bb", "<b>C</b>"})), {230, 400}, AppThemeChoice::backstage,
                    ChordNotation::german);
  // Only the label is translated: B7 reads H7 and Bb reads B. The readings must keep the original
  // text, because a German "B" taken back as a chord name would mean a different chord.
  EXPECT_EQ(labelsOf(*shown.panel), (QStringList{"H7", "B", "<b>C</b>"}));
  EXPECT_EQ(shown.panel->tiles()->readings()[0].chord.text(), "B7");
  EXPECT_EQ(shown.panel->tiles()->readings()[1].chord.text(), "Bb");
}

TEST(ChordHelpPanel, WithoutChordsShowsOnlyHeaderLegendAndTheMessage) {
  PanelWindow shown(configOf({}));
  EXPECT_EQ(shown.panel->emptyText(), "No chords in this chart");
  // Without chords there is no scroll area at all, so code that asks for it has to allow for null.
  EXPECT_EQ(shown.panel->scrollArea(), nullptr);
  EXPECT_TRUE(shown.panel->header()->isVisible());
}

TEST(ChordHelpPanel, VerticalAndHorizontalForms) {
  // The window is far wider than the panel, which shows that the vertical form holds its width of
  // 230 instead of filling the space.
  PanelWindow vertical(configOf(chordsOf({"C", "G", "Am", "F", "D"})), {600, 600});
  EXPECT_EQ(vertical.panel->width(), 230);
  ChordTileCanvas* tiles = vertical.panel->tiles();
  // Two square tiles share the width left after 8 on each side and a gap of 4. A canvas 220 wide
  // would give cells of 100.
  const qreal cell = (tiles->width() - 16 - 4) / 2.0;
  EXPECT_EQ(tiles->tileRect(0), QRectF(8, 4, cell, cell));
  EXPECT_EQ(tiles->tileRect(1), QRectF(8 + cell + 4, 4, cell, cell));
  EXPECT_EQ(tiles->tileRect(2), QRectF(8, 4 + cell + 4, cell, cell));
  // Five chords in two columns need three rows: 4 above, three cells, two gaps of 4 and 12 below.
  // Cells of 100 give 324. Rounding up keeps a fractional cell from being cut off at the bottom.
  EXPECT_EQ(tiles->height(), static_cast<int>(std::ceil(4 + 3 * cell + 2 * 4 + 12)));
  const QImage v = vertical.image();
  EXPECT_EQ(v.pixelColor(0, 300), vertical.theme().scheme.outlineVariant);
  EXPECT_EQ(v.pixelColor(5, 590), vertical.theme().scheme.surfaceContainerLow);

  PanelWindow horizontal(configOf(chordsOf({"C", "G"}), false), {600, 300});
  EXPECT_EQ(horizontal.panel->height(), 163);
  ChordTileCanvas* strip = horizontal.panel->tiles();
  EXPECT_EQ(strip->tileRect(0).left(), 8);
  // Strip tiles are 100 wide and follow each other without a gap, 8 then 108, unlike the 4 between
  // tiles in the vertical form.
  EXPECT_EQ(strip->tileRect(1).left(), 108);
  EXPECT_EQ(strip->tileRect(0).width(), 100);
  EXPECT_EQ(strip->tileRect(0).bottom(), strip->height() - 4);
  const QImage h = horizontal.image();
  // The window is taller than the panel, so the sampled points are taken from the panel's own top:
  // its first row carries the outline colour, and x = 590 lies well past the second tile, which
  // ends at 208.
  const int top = horizontal.panel->y();
  EXPECT_EQ(h.pixelColor(300, top), horizontal.theme().scheme.outlineVariant);
  EXPECT_EQ(h.pixelColor(590, top + 150), horizontal.theme().scheme.surfaceContainerLow);
}

TEST(ChordHelpPanel, TwoLineLabelShrinksTheDiagramCentredAtTheTop) {
  // C2/G# has two readings and takes tiles 0 and 1, so the plain C is tile 2.
  PanelWindow shown(configOf(chordsOf({"C2/G#", "C"})));
  ChordTileCanvas* tiles = shown.panel->tiles();
  ASSERT_EQ(tiles->labelLines(0).size(), 2);
  const QRectF shrunk = tiles->diagramRect(0);
  EXPECT_LT(shrunk.height(), 78);
  // Width and height shrink by the same factor: a height of 65 would go with a width of 70. The
  // tile's bottom edge limits the height, and the diagram stays centred across the tile.
  EXPECT_NEAR(shrunk.width() / shrunk.height(), 84.0 / 78, 1e-9);
  EXPECT_NEAR(shrunk.center().x(), tiles->tileRect(0).center().x(), 1e-9);
  EXPECT_NEAR(shrunk.bottom(), tiles->tileRect(0).bottom(), 1e-6);
  // A one-line label keeps the diagram's own size: never scaled up.
  EXPECT_EQ(tiles->diagramRect(2).size(), QSizeF(84, 78));
}

TEST(ChordHelpPanel, ChordsWithoutAVoicingGetTheNoDiagramBox) {
  // Three clearly different colours, so a box that takes the wrong one fails the comparison.
  const ChordDiagramColors colors{Qt::gray, Qt::red, Qt::green};
  for (I instrument : kChordDiagramInstruments) {
    for (const char* chord : {"C7alt", "N.C."}) {
      EXPECT_FALSE(hasChordDiagram(Chord::parse(chord), instrument)) << chord;
    }
    const NoDiagramTile tile = noDiagramTileFor(instrument, colors, PianoDiagramColors{});
    // The box takes exactly the room of the instrument's diagram, so a chord without a voicing
    // doesn't disturb the layout of the tiles.
    EXPECT_EQ(tile.size, chordDiagramSizeFor(instrument));
    // The piano box takes its border and text from the piano colours; the other instruments use
    // the grid and marker colours passed in.
    if (instrument == I::piano) {
      EXPECT_EQ(tile.borderColor.rgba(), 0xFF6E7176U);
      EXPECT_EQ(tile.textColor.rgba(), 0xFF20232AU);
    } else {
      EXPECT_EQ(tile.borderColor, colors.grid);
      EXPECT_EQ(tile.textColor, colors.marker);
    }
  }
  EXPECT_EQ(chordDiagramSizeFor(I::ukulele), QSizeF(62, 78));
  EXPECT_EQ(chordDiagramSizeFor(I::ukuleleBaritone), QSizeF(62, 78));
  EXPECT_EQ(chordDiagramSizeFor(I::bass5), QSizeF(84, 78));
}

TEST(ChordHelpPanel, HeaderDropsTheTitleThenTheTuningButKeepsTheSwitcher) {
  PanelWindow shown(configOf(chordsOf({"C"})));
  ChordHelpHeader* header = shown.panel->header();
  const qreal needed = header->neededWidth();
  EXPECT_NEAR(needed, instrumentLabelNaturalWidth(I::guitar, 1.0) + 16 + 24, 1e-9);
  using Fit = ChordHelpHeader::Fit;
  // Both limits are inclusive. If the title took 60 and the switcher needed 140, the title would
  // show from 216 and drop at 215, and the tuning would stay down to 156 and drop at 155.
  const qreal full = header->titleWidth() + needed + 16;
  EXPECT_EQ(header->fitFor(full), (Fit{true, true}));
  EXPECT_EQ(header->fitFor(full - 1), (Fit{false, true}));
  EXPECT_EQ(header->fitFor(needed + 16), (Fit{false, true}));
  EXPECT_EQ(header->fitFor(needed + 15), (Fit{false, false}));
  // The panel's own header at 230 and the switcher in it, whatever fits.
  EXPECT_EQ(header->showsTitle(), header->fitFor(header->width()).title);
  // Fit has a flag for the title and one for the tuning but none for the switcher, which has to
  // stay visible at any width.
  EXPECT_TRUE(header->switcher()->isVisible());
  EXPECT_GT(header->switcher()->width(), 0);
}

TEST(InstrumentSwitcher, OneInstrumentHasNoMenuAndANamedLabel) {
  PanelWindow shown(configOf(chordsOf({"C"}), true, I::guitar, {I::guitar}));
  InstrumentSwitcher* switcher = shown.panel->switcher();
  EXPECT_FALSE(switcher->isMulti());
  EXPECT_EQ(switcher->accessibleName(), "Guitar diagrams");
  // With a single instrument there is nothing to choose, so a click must leave the menu null. The
  // tooltip is still present.
  QTest::mouseClick(switcher, Qt::LeftButton);
  EXPECT_EQ(switcher->menu(), nullptr);
  const ShortcutTooltip* tooltip = ShortcutTooltip::of(switcher);
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, "Diagram instrument");
  EXPECT_EQ(tooltip->data().shortcut, "I");
  EXPECT_TRUE(tooltip->data().placedBelow);
}

TEST(InstrumentSwitcher, MenuListsTheEnabledInstrumentsAndReportsOnePick) {
  std::vector<I> picks;
  // The set is written in a different order from the rows expected below, which shows that the
  // menu follows the instruments' own order and not the order in which they were enabled.
  ChordHelpPanelConfig config = configOf(chordsOf({"C"}), true, I::bass4, {I::ukulele, I::bass4, I::guitar});
  // The callback holds a reference to picks, so picks is declared before the window and outlives
  // it.
  config.onInstrumentChanged = [&](I picked) { picks.push_back(picked); };
  PanelWindow shown(std::move(config));
  InstrumentSwitcher* switcher = shown.panel->switcher();
  ASSERT_TRUE(switcher->isMulti());
  // Sent by hand, so the hover state doesn't depend on where the real pointer is. sendEvent
  // delivers at once, and the state can be checked on the next line.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(switcher, &enter);
  EXPECT_TRUE(switcher->isHovered());
  const QImage hovered = switcher->grab().toImage();
  EXPECT_EQ(hovered.pixelColor(hovered.width() - 3, hovered.height() / 2), shown.theme().scheme.surfaceContainerHigh);

  QTest::mouseClick(switcher, Qt::LeftButton);
  InstrumentMenu* menu = switcher->menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->rows(), (std::vector<I>{I::guitar, I::bass4, I::ukulele}));
  EXPECT_EQ(menu->current(), I::bass4);
  EXPECT_EQ(menu->rowRect(0).height(), 48);
  // Row 2 is the ukulele. The click point is in the menu's own coordinates, as rowRect gives them.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(2).center());
  EXPECT_EQ(picks, std::vector<I>{I::ukulele});
  // The pick is reported during the click itself, but the menu is only expected to be gone once
  // pending events have run.
  drainEvents();
  EXPECT_EQ(switcher->menu(), nullptr);
  // The panel shows the host's instrument until the host passes the pick back.
  EXPECT_EQ(shown.panel->config().instrument, I::bass4);
}

// Built by hand instead of with PanelWindow, because it needs a focusable field on each side of
// the panel.
TEST(ChordHelpPanel, TakesNoFocusAndTheMenuGivesItBack) {
  ChordHelpPanelConfig config = configOf(chordsOf({"C", "G"}));
  // Declared before the window, so it exists when the panel is built and is destroyed only after
  // the window and its children.
  ChordNotationController notation(nullptr, ChordNotation::standard);
  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
  auto* layout = new QVBoxLayout(&window);
  // Qt's default tab order follows the order in which widgets are created, not the layout. The
  // panel therefore has to be created between the two fields for Tab to have a chance of stopping
  // in it.
  auto* before = new QLineEdit(&window);
  auto* panel = new ChordHelpPanel(std::move(config), &window);
  auto* after = new QLineEdit(&window);
  layout->addWidget(before);
  layout->addWidget(panel);
  layout->addWidget(after);
  window.resize(300, 600);
  window.show();
  // focusWidget() reports a widget only while its window is active, so the window is activated
  // before focus is set and read.
  QApplication::setActiveWindow(&window);
  before->setFocus();
  drainEvents();
  // findChildren searches the whole tree below the panel, so a nested part that accepts focus
  // fails here, with its class name in the message.
  for (QWidget* part : panel->findChildren<QWidget*>()) {
    EXPECT_EQ(part->focusPolicy(), Qt::NoFocus) << part->metaObject()->className();
  }
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);

  // Focus goes back to the first field before the menu opens, since that is where it has to return
  // after Escape.
  before->setFocus();
  QTest::mouseClick(panel->switcher(), Qt::LeftButton);
  InstrumentMenu* menu = panel->switcher()->menu();
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(panel->switcher()->menu(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), before);
}

TEST(InstrumentLegend, ContentByInstrument) {
  const ChordDiagramColors colors{Qt::gray, QColor(0xFF112233), Qt::green};
  // Works only for instruments whose legend starts with a caption. The piano legend starts with a
  // swatch, on which std::get would throw, so it is checked separately below.
  const auto captionOf = [&](I instrument) {
    return std::get<LegendCaption>(instrumentLegendItems(instrument, colors, PianoDiagramColors{}).at(0)).text;
  };
  EXPECT_EQ(captionOf(I::guitar), "EADGBe - Guitar");
  EXPECT_EQ(captionOf(I::ukulele), "GCEA - Ukulele");
  EXPECT_EQ(captionOf(I::ukuleleBaritone), "DGBE - Baritone Uke");
  EXPECT_EQ(captionOf(I::bass5), "BEADG");

  const std::vector<LegendItem> piano = instrumentLegendItems(I::piano, colors, PianoDiagramColors{});
  // The size is asserted first, because the lines after it index the vector without a bounds
  // check.
  ASSERT_EQ(piano.size(), 2U);
  EXPECT_DOUBLE_EQ(std::get<LegendSwatch>(piano[0]).radius, 5.28);
  EXPECT_EQ(std::get<LegendSwatch>(piano[0]).color.rgba(), 0xFF3A43C4U);
  EXPECT_EQ(std::get<LegendSwatch>(piano[0]).label, "chord");
  EXPECT_EQ(std::get<LegendSwatch>(piano[1]).color.rgba(), 0xFF00ACC1U);
  EXPECT_EQ(std::get<LegendSwatch>(piano[1]).label, "/bass");

  const std::vector<LegendItem> bass = instrumentLegendItems(I::bass4, colors, PianoDiagramColors{});
  // One caption, four swatches and the ring for open strings, in that order.
  ASSERT_EQ(bass.size(), 6U);
  EXPECT_EQ(std::get<LegendCaption>(bass[0]).text, "EADG");
  struct Swatch {
    qreal radius;
    QRgb rgb;
    qreal alpha;
    const char* label;
  };
  // The first three share the marker colour and are told apart by size: 3.96 is 0.75 and 2.904 is
  // 0.55 of the root's 5.28. The tone is also fainter. The bass swatch has the same colour as on
  // the piano.
  const std::vector<Swatch> expected = {{5.28, 0x112233, 1, "root"},
                                        {3.96, 0x112233, 1, "5th"},
                                        {2.904, 0x112233, 0.45, "tone"},
                                        {5.28, 0x00ACC1, 1, "/bass"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    // The offset of 1 skips the caption, so the swatches are items 1 to 4 and the ring is item 5.
    const LegendSwatch& s = std::get<LegendSwatch>(bass[1 + i]);
    EXPECT_DOUBLE_EQ(s.radius, expected[i].radius);
    // rgb() always reports full alpha in the top byte, so it is masked off here and the real
    // opacity is compared on the next line, with room for rounding.
    EXPECT_EQ(s.color.rgb() & 0xFFFFFF, expected[i].rgb);
    EXPECT_NEAR(s.color.alphaF(), expected[i].alpha, 0.01);
    EXPECT_EQ(s.label, expected[i].label);
  }
  const LegendOpenRing& ring = std::get<LegendOpenRing>(bass[5]);
  EXPECT_DOUBLE_EQ(ring.size, 5.2);
  EXPECT_DOUBLE_EQ(ring.border, 1.2);
  EXPECT_EQ(ring.label, "open");
}

}  // namespace
}  // namespace qv::test
