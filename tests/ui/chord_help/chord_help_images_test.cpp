// Review images of the chord help: every diagram of a chord set on all seven
// instruments, and the instrument glyphs at icon sizes, in a dark and a
// light theme.
#include "chordpro/chord.h"
#include "chordpro/chordpro_parser.h"
#include "chords/unique_chords.h"
#include "fixtures/charts/chart_fixtures.h"
#include "settings/app_theme_choice.h"
#include "support/test_image.h"
#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/chord_help/instrument_diagram.h"
#include "ui/chord_help/instrument_glyph_painter.h"
#include "ui/chord_help/instrument_switcher.h"
#include "ui/chord_help/panel_test_support.h"
#include "ui/chord_help/sheet_type_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/text_styles.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QTest>

namespace qv::test {
namespace {

// Each look adds its name to the image names, so the dark and light sheets are written side by
// side and neither replaces the other.
struct Look {
  const char* name;
  AppThemeChoice choice;
};
const std::vector<Look> kLooks = {{"dark", AppThemeChoice::backstage}, {"light", AppThemeChoice::warmUp}};

// One column per chord and one row per instrument. The painting loops assert nothing; the two
// expectations at the end pin one chord without a guitar voicing and one with a piano voicing.
TEST(ChordHelpImages, DiagramSheetOfEveryInstrument) {
  const std::vector<QString> chords = {"C", "F", "Cm", "Bm9", "D/F#", "A7#9", "C7alt"};
  for (const Look& look : kLooks) {
    const AppTheme theme = buildAppTheme(look.choice);
    const ChordDiagramColors colors = ChordDiagramColors::from(theme.scheme, theme.chordAccent());
    constexpr int kCell = 100;
    constexpr int kLeft = 110;
    // With seven chords this gives 110 + 700 = 810 by 30 + 700 = 730 pixels. The width follows the
    // chord list, but the height counts seven rows by hand, so it has to grow with the instrument
    // list or added rows fall below the image.
    QImage sheet(kLeft + kCell * static_cast<int>(chords.size()), 30 + 100 * 7, QImage::Format_ARGB32);
    sheet.fill(theme.scheme.surfaceContainerLow);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(testFont(12));
    painter.setPen(theme.scheme.onSurface);
    for (size_t c = 0; c < chords.size(); ++c) {
      painter.drawText(QRectF(kLeft + c * kCell, 4, kCell, 20), Qt::AlignCenter, chords[c]);
    }
    for (size_t row = 0; row < kChordDiagramInstruments.size(); ++row) {
      const ChordDiagramInstrument instrument = kChordDiagramInstruments[row];
      const qreal top = 30 + row * 100.0;
      // Set again for each row, so the instrument name doesn't depend on the pen that the diagrams
      // of the row above left behind.
      painter.setPen(theme.scheme.onSurface);
      painter.drawText(QRectF(4, top, kLeft - 8, 78), Qt::AlignVCenter | Qt::AlignLeft,
                       chordDiagramInstrumentName(instrument));
      for (size_t c = 0; c < chords.size(); ++c) {
        // Centres the diagram in its column, since widths differ by instrument. A 62 wide ukulele
        // diagram in column 1 starts at 110 + 100 + 19 = 229, an 84 wide one at 218.
        const qreal left = kLeft + c * kCell + (kCell - chordDiagramSizeFor(instrument).width()) / 2;
        paintChordDiagram(painter, {left, top}, Chord::parse(chords[c]), instrument, colors, PianoDiagramColors{});
      }
    }
    // The painter has to let go of the sheet before the image is passed on.
    painter.end();
    writeTestImage(sheet, u"chord_help", QStringLiteral("diagrams-%1").arg(look.name));
  }
  EXPECT_FALSE(hasChordDiagram(Chord::parse("C7alt"), ChordDiagramInstrument::guitar));
  EXPECT_TRUE(hasChordDiagram(Chord::parse("Bm9"), ChordDiagramInstrument::piano));
}

TEST(ChordHelpImages, GlyphSheetAtIconSizes) {
  const std::vector<qreal> heights = {16, 24, 36};
  for (const Look& look : kLooks) {
    const AppTheme theme = buildAppTheme(look.choice);
    // Eight columns of 60, seven instruments plus the guitar chord glyph, after 120 for the row
    // label. Two modes times three heights make six rows of 50, so the sheet is 600 by 320.
    QImage sheet(120 + 8 * 60, 20 + 2 * 3 * 50, QImage::Format_ARGB32);
    sheet.fill(theme.scheme.surface);
    QPainter painter(&sheet);
    painter.setFont(testFont(11));
    int y = 10;
    for (bool fit : {true, false}) {
      for (qreal h : heights) {
        painter.setPen(theme.scheme.onSurfaceVariant);
        painter.drawText(QRectF(4, y, 110, h), Qt::AlignVCenter,
                         QStringLiteral("%1 %2").arg(h).arg(fit ? "fit" : "box"));
        qreal x = 120;
        for (ChordDiagramInstrument instrument : kChordDiagramInstruments) {
          // The box is 1.4 times as wide as high, so the largest, at height 36, is 50.4 wide and
          // stays inside its column of 60.
          InstrumentGlyphPainter{instrument, theme.scheme.onSurface, fit}.paint(painter, QRectF(x, y, h * 1.4, h));
          x += 60;
        }
        // The last column is at x = 120 + 7 * 60 = 540. In the fit rows the glyph gets an explicit
        // size of five sixths of the height, 20 for 24 and 30 for 36; in the box rows it gets
        // none.
        GuitarChordGlyphPainter{theme.chordAccent(), fit ? std::optional<qreal>(h * 5 / 6) : std::nullopt}.paint(
            painter, QRectF(x, y, h, h));
        y += 50;
      }
    }
    painter.end();
    writeTestImage(sheet, u"chord_help", QStringLiteral("glyphs-%1").arg(look.name));
  }
}

// These glyphs are widgets, not painters, so they are placed in a real window and grabbed from it
// instead of being painted onto an image.
TEST(ChordHelpImages, SheetTypeGlyphsAtTheirSizes) {
  const std::vector<UgSheetType> types = {UgSheetType::chords, UgSheetType::tab, UgSheetType::bass,
                                          UgSheetType::ukulele, UgSheetType::drums};
  const std::vector<qreal> sizes = {18, 20, 24, 36};
  for (const Look& look : kLooks) {
    const AppTheme theme = buildAppTheme(look.choice);
    QWidget window;
    new ThemeScope(&window, theme);
    window.setAutoFillBackground(true);
    // One row per size in the theme's icon colour, then one at 20 under a
    // scope of the primary colour, as a selected toggle segment shows it.
    int y = 6;
    // The rows start at y = 6, 32, 60 and 92, each one size plus 8 further down, which leaves y at
    // 136 for the tinted row.
    for (qreal size : sizes) {
      for (size_t i = 0; i < types.size(); ++i) {
        (new SheetTypeGlyph(types[i], size, &window))->move(6 + static_cast<int>(i) * 44, y);
      }
      y += static_cast<int>(size) + 8;
    }
    auto* tinted = new QWidget(&window);
    // The scope sits on this child widget alone, so the rows placed directly in the window keep
    // the theme's own icon colour.
    new IconThemeScope(tinted, {std::nullopt, theme.scheme.primary});
    tinted->setGeometry(0, y, 6 + 44 * static_cast<int>(types.size()), 20);
    for (size_t i = 0; i < types.size(); ++i) {
      (new SheetTypeGlyph(types[i], std::nullopt, tinted))->move(6 + static_cast<int>(i) * 44, 0);
    }
    // Sized from the final y: 226 by 162 here, which leaves 6 pixels under the 20 high tinted
    // strip.
    window.resize(6 + 44 * static_cast<int>(types.size()), y + 26);
    // Shown only after all glyphs exist, because Qt shows existing children along with their
    // parent, while children added to a visible window need their own show().
    window.show();
    drainEvents();
    const QImage image = window.grab().toImage();
    // Four times larger, pixel for pixel, to see where each line lands.
    writeTestImage(image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation), u"chord_help",
                   QStringLiteral("sheet-types-%1").arg(look.name));
  }
}

// The chords are returned by value, so they stay usable after the parsed chart is released at the
// end of the function.
std::vector<Chord> fixtureChords() {
  const ChordProSongPtr chart = parseChordPro(fixtures::fixtureChart(u"shenandoah.cho"));
  return uniqueDisplayedChords(*chart, 0, 0);
}

// Four instruments are enabled, so the switcher has a menu to open. Pass one of these four as the
// instrument, as the callers here do.
ChordHelpPanelConfig panelConfig(std::vector<Chord> chords, bool vertical, ChordDiagramInstrument instrument) {
  ChordHelpPanelConfig config;
  config.chords = std::move(chords);
  config.vertical = vertical;
  config.instrument = instrument;
  config.enabledInstruments = {ChordDiagramInstrument::guitar, ChordDiagramInstrument::piano,
                               ChordDiagramInstrument::bass5, ChordDiagramInstrument::ukulele};
  return config;
}

TEST(ChordHelpImages, PanelOfTheFixtureChart) {
  const std::vector<Chord> chords = fixtureChords();
  // Stops before any image is written if the fixture chart or the way its chords are collected
  // changes.
  ASSERT_EQ(chords.size(), 5U);  // D, G, Bm, A, A7
  const std::vector<std::pair<const char*, ChordDiagramInstrument>> instruments = {
      {"guitar", ChordDiagramInstrument::guitar},
      {"piano", ChordDiagramInstrument::piano},
      {"bass5", ChordDiagramInstrument::bass5},
      {"ukulele", ChordDiagramInstrument::ukulele}};
  for (const Look& look : kLooks) {
    for (const auto& [name, instrument] : instruments) {
      // The window sizes match the panel's fixed measure in each form, 230 wide when vertical and
      // 163 high when horizontal, so the image holds little besides the panel. Two looks, four
      // instruments and two forms make 16 images.
      PanelWindow vertical(panelConfig(chords, true, instrument), {230, 640}, look.choice);
      writeTestImage(vertical.image(), u"chord_help", QStringLiteral("panel-vertical-%1-%2").arg(name, look.name));
      PanelWindow horizontal(panelConfig(chords, false, instrument), {900, 163}, look.choice);
      writeTestImage(horizontal.image(), u"chord_help", QStringLiteral("panel-horizontal-%1-%2").arg(name, look.name));
    }
  }
}

TEST(ChordHelpImages, EmptyNarrowAndWithItsMenuOpen) {
  PanelWindow empty(panelConfig({}, true, ChordDiagramInstrument::guitar), {230, 200});
  writeTestImage(empty.image(), u"chord_help", u"panel-empty");

  PanelWindow narrow(panelConfig(chordsOf({"C", "G2", "D/F#"}), false, ChordDiagramInstrument::bass5), {170, 163});
  // Confirms that 170 pixels really are too few for the title; otherwise the image would not show
  // the narrow header.
  EXPECT_FALSE(narrow.panel->header()->showsTitle());
  writeTestImage(narrow.image(), u"chord_help", u"panel-narrow-header");

  PanelWindow menu(panelConfig(chordsOf({"C", "Am", "F", "G7"}), true, ChordDiagramInstrument::piano), {230, 420},
                   AppThemeChoice::warmUp);
  QTest::mouseClick(menu.panel->switcher(), Qt::LeftButton);
  // The click has to have opened the menu, or the image below would show a plain panel. Draining
  // the events then lets the menu be laid out and painted first.
  ASSERT_NE(menu.panel->switcher()->menu(), nullptr);
  drainEvents();
  writeTestImage(menu.image(), u"chord_help", u"panel-menu-open");
}

}  // namespace
}  // namespace qv::test
