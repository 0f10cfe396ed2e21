/*
 * Applies the chart line rules to a QTextDocument as a syntax highlighter. ChartStyleColours turns
 * a theme into four colours and a role into a character format; highlightBlock classifies one
 * block and sets those formats. The tab flag travels between blocks as the block state, so each
 * block depends on the one before it.
 */
#include "screens/editor/chord_pro_editing_controller.h"

#include "print/section_heading_colours.h"
#include "ui/theme/app_theme.h"

#include <QFont>

namespace qv {

ChartStyleColours ChartStyleColours::of(const AppTheme& theme, const std::optional<QString>& themeName) {
  const QColor chord = theme.chordAccent();
  // A scheme without a valid variant colour falls back to the ordinary text colour.
  const QColor muted = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
  const SectionHeadingColours& headings =
      SectionHeadingColours::resolve(chord, theme.scheme.onSurface, muted, theme.scheme.surface, themeName);
  return ChartStyleColours{
      .chord = chord, .sectionMarker = headings.standard, .comment = theme.scheme.secondary, .directive = muted};
}

QTextCharFormat ChartStyleColours::format(ChartStyleRole role) const {
  // A plain role returns this format empty, which overrides nothing.
  QTextCharFormat format;
  switch (role) {
    case ChartStyleRole::plain: break;
    case ChartStyleRole::chord:
      format.setForeground(chord);
      format.setFontWeight(QFont::Bold);
      break;
    case ChartStyleRole::sectionMarker:
      format.setForeground(sectionMarker);
      format.setFontWeight(QFont::Bold);
      break;
    case ChartStyleRole::comment: format.setForeground(comment); break;
    case ChartStyleRole::directive: format.setForeground(directive); break;
  }
  return format;
}

ChordProEditingController::ChordProEditingController(QTextDocument* document, ChartStyleColours colours)
    : QSyntaxHighlighter(document), colours_(std::move(colours)) {}

void ChordProEditingController::setColours(ChartStyleColours colours) {
  // A rehighlight marks every block dirty, which makes the field's layout
  // lay out the whole chart at once: only for colours that changed.
  if (colours == colours_) return;
  colours_ = std::move(colours);
  rehighlight();
}

void ChordProEditingController::highlightBlock(const QString& text) {
  // The first block has no predecessor and reads -1, which counts as outside a tab.
  const bool insideTab = previousBlockState() == kInsideTabState;
  const ChartLineStyle style = chartLineStyle(text, insideTab);
  // Set before the early return, since a blank line inside a tab must still hand the state on. A
  // changed state makes Qt highlight the next block as well.
  setCurrentBlockState(style.insideTabAfter ? kInsideTabState : 0);
  if (text.isEmpty()) return;
  if (!style.lyric) {
    if (style.role != ChartStyleRole::plain) setFormat(0, static_cast<int>(text.size()), colours_.format(style.role));
    return;
  }
  std::vector<ChartStyleRun> runs;
  // The offset is 0 because setFormat counts from the start of the block.
  appendLyricRuns(text, 0, runs);
  for (const ChartStyleRun& run : runs) {
    if (run.role != ChartStyleRole::plain) setFormat(run.start, run.length, colours_.format(run.role));
  }
}

}  // namespace qv
