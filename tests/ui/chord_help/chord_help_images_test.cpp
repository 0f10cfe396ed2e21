// Review images of the chord help: every diagram of a chord set on all seven
// instruments, and the instrument glyphs at icon sizes, in a dark and a
// light theme.
#include "chordpro/chord.h"
#include "settings/app_theme_choice.h"
#include "support/test_image.h"
#include "ui/chord_help/chord_diagram_icon.h"
#include "ui/chord_help/instrument_diagram.h"
#include "ui/chord_help/instrument_glyph_painter.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qv::test {
namespace {

struct Look {
  const char* name;
  AppThemeChoice choice;
};
const std::vector<Look> kLooks = {{"dark", AppThemeChoice::backstage}, {"light", AppThemeChoice::warmUp}};

TEST(ChordHelpImages, DiagramSheetOfEveryInstrument) {
  const std::vector<QString> chords = {"C", "F", "Cm", "Bm9", "D/F#", "A7#9", "C7alt"};
  for (const Look& look : kLooks) {
    const AppTheme theme = buildAppTheme(look.choice);
    const ChordDiagramColors colors = ChordDiagramColors::from(theme.scheme, theme.chordAccent());
    constexpr int kCell = 100;
    constexpr int kLeft = 110;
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
      painter.setPen(theme.scheme.onSurface);
      painter.drawText(QRectF(4, top, kLeft - 8, 78), Qt::AlignVCenter | Qt::AlignLeft,
                       chordDiagramInstrumentName(instrument));
      for (size_t c = 0; c < chords.size(); ++c) {
        const qreal left = kLeft + c * kCell + (kCell - chordDiagramSizeFor(instrument).width()) / 2;
        paintChordDiagram(painter, {left, top}, Chord::parse(chords[c]), instrument, colors, PianoDiagramColors{});
      }
    }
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
          InstrumentGlyphPainter{instrument, theme.scheme.onSurface, fit}.paint(painter, QRectF(x, y, h * 1.4, h));
          x += 60;
        }
        GuitarChordGlyphPainter{theme.chordAccent(), fit ? std::optional<qreal>(h * 5 / 6) : std::nullopt}.paint(
            painter, QRectF(x, y, h, h));
        y += 50;
      }
    }
    painter.end();
    writeTestImage(sheet, u"chord_help", QStringLiteral("glyphs-%1").arg(look.name));
  }
}

}  // namespace
}  // namespace qv::test
