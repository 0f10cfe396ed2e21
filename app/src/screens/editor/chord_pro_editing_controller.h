#pragma once

// The chart field's colouring: the same rules as chartStyleRuns, applied
// block by block by Qt's highlighter, with "inside a tab block" as the
// block state so that an edit restyles only the blocks it reaches. The
// input method's composing text takes the format of the run it falls in
// (Qt moves the block's formats around the preedit area) and Qt's preedit
// format adds the underline.
//
// Thread: the UI thread.

#include "screens/editor/chart_style_runs.h"

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace qv {

struct AppTheme;

// The five styles' colours; plain keeps the field's own.
struct ChartStyleColours {
  QColor chord;
  QColor sectionMarker;
  QColor comment;
  QColor directive;

  // From the theme: the chord accent; the first section heading colour over
  // the muted text; the scheme's secondary; the muted text colour.
  static ChartStyleColours of(const AppTheme& theme, const std::optional<QString>& themeName);
  QTextCharFormat format(ChartStyleRole role) const;
  friend bool operator==(const ChartStyleColours&, const ChartStyleColours&) = default;
};

class ChordProEditingController : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  // Colours `document` (not owned) with `colours`.
  ChordProEditingController(QTextDocument* document, ChartStyleColours colours);

  void setColours(ChartStyleColours colours);
  const ChartStyleColours& colours() const { return colours_; }

  // The block state of a block whose next line lies inside a tab block.
  static constexpr int kInsideTabState = 1;

 protected:
  void highlightBlock(const QString& text) override;

 private:
  ChartStyleColours colours_;
};

}  // namespace qv
