#pragma once

// Where a line's note cards or pin go, and how tall the cards will be before
// they are built: pure functions of their arguments, in logical pixels.
// A line's notes are either tucked as open cards into the free space right
// of its text, or shown as a 32 × 32 pin whose card floats beside, below or
// above it.
//
// Thread: any thread that may use fonts (the UI thread in practice).

#include "ui/metrics/text_width.h"
#include "ui/theme/text_styles.h"

#include <QString>
#include <QTextLayout>
#include <functional>
#include <limits>
#include <vector>

namespace qv {

inline constexpr qreal kNotePinSize = 32;
inline constexpr qreal kNoteCardMaxWidth = 220;
inline constexpr qreal kNoteCardMinWidth = 160;  // also the room a card beside a pin needs
inline constexpr qreal kNoteCardPadX = 8;
inline constexpr qreal kNoteCardPadY = 6;
inline constexpr qreal kNoteCardGap = 4;            // between cards of a stack
inline constexpr qreal kNoteOverlayRowGap = 6;      // an overlay card above or below its row
inline constexpr qreal kNoteOverlayPinGap = 4;      // an overlay card beside its pin
inline constexpr qreal kNoteHeaderGap = 2;          // below a band note's header
inline constexpr qreal kNoteBodyLineHeight = 1.25;  // of the note size

enum class NotePinOverlayDirection { below, above, left, right };

// The card edge carrying the tail: below the pin `top`, above it `bottom`,
// left of it `right`, right of it `left`.
enum class NoteTailEdge { left, right, top, bottom };

struct NotePinOverlayPlacement {
  NotePinOverlayDirection direction = NotePinOverlayDirection::right;
  qreal width = 0;       // for left / right the most the card may take
  qreal dx = 0;          // below / above: the card's left minus the pin's left
  qreal rowHeight = 0;   // of the anchor row (0 beside the pin)
  qreal cardHeight = 0;  // estimated (0 beside the pin)
  bool operator==(const NotePinOverlayPlacement&) const = default;

  // Below or above re-decided against what is visible (global coordinates;
  // an infinite `viewportBottom` is none). Beside the pin it is unchanged.
  NotePinOverlayPlacement withViewport(bool isGroup, qreal screenBottom, qreal rowHeight, qreal anchorTop,
                                       qreal viewportBottom, qreal viewportTop) const;
};

struct NoteTuckPlacement {
  bool collapsed = false;  // no room beside the line: a pin
  qreal left = 0;          // of the tucked card, or of the pin
  qreal width = 0;         // the most the tucked card may take; 0 for a pin
  bool operator==(const NoteTuckPlacement&) const = default;
};

// What the estimates read of a note.
struct NoteEntry {
  QString body;
  bool isBandNote = false;
};

// The area a tucked card takes, in column coordinates.
struct NoteFootprint {
  qreal bottom = 0;
  qreal left = 0;
  qreal right = 0;
};

struct NoteTuckOptions {
  qreal gap = 8;
  qreal minWidthFloor = 120;
  qreal trailing = 8;
};

// Tucked right of the covered text when at least the floor is free (at most
// 220 wide), else a pin after the line's own text, kept inside the column.
NoteTuckPlacement computeNoteTuck(qreal columnWidth, qreal anchorRight, qreal coveredRight,
                                  NoteTuckOptions options = {});

// A pin's card: right of the pin when the text leaves 160 there, else left
// of it between the text and the pin, else below (above only against the
// viewport). Without row geometry only the room on either side counts.
NotePinOverlayPlacement computeNotePinOverlay(qreal columnWidth, qreal pinLeft, qreal coveredRight, qreal rowHeight = 0,
                                              qreal cardHeight = 0, bool rowGeometryKnown = true);

// Lays `text` out in `layout` left to right at `width` (unbounded when
// infinite) with the style and scaler, lines `lineHeight` apart when the
// style sets one; returns the height, 0 for an empty text. The estimates and
// the cards both go through it, so what is estimated is what is drawn.
qreal layoutNoteText(QTextLayout& layout, const QString& text, const TextStyle& style, TextScaler scaler, qreal width);

// The author label's size: 0.85 f within 10 … 18.
qreal noteHeaderLabelSize(qreal fontSize);
// The body's cap: max(92, 5 f).
qreal noteBodyMaxHeight(qreal fontSize);
// The body laid out at the card width minus the padding (never below 0).
qreal noteBodyWrappedHeight(const QString& body, const TextStyle& style, TextScaler scaler, qreal cardWidth);
// Whether the wrapped body exceeds its cap by more than 0.5.
bool noteBodyOverflows(const QString& body, const TextStyle& style, TextScaler scaler, qreal fontSize, qreal cardWidth);
// A band note's header: the larger of the label size + 1 and "Ag" in the
// header style.
qreal estimateNoteHeaderHeight(const TextStyle& headerStyle, TextScaler scaler, qreal fontSize);
// (band ? header + 2 : 0) + 12 + min(body, cap) + 4: the card and the gap
// after it.
qreal estimateNoteCardHeight(const QString& body, const TextStyle& bodyStyle, const TextStyle& headerStyle,
                             bool isBandNote, TextScaler scaler, qreal fontSize, qreal cardWidth);
// The sum of the card heights of `entries`.
qreal estimateNoteApparatusHeight(const TextStyle& bodyStyle, const TextStyle& headerStyle,
                                  const std::vector<NoteEntry>& entries, TextScaler scaler, qreal fontSize,
                                  qreal cardWidth);

// How far below `rowTop` a card from `left` to `right` starts so that it
// keeps 4 from every placed footprint it overlaps horizontally.
qreal noteCardClearanceTop(const std::vector<NoteFootprint>& placed, qreal left, qreal right, qreal rowTop);

// The last row a card `height` tall covers from row `start`: at least the
// start and the next two rows, then more while their sum stays below it.
int extendCoveredRowWindow(int rowCount, const std::function<qreal(int)>& heightAt, int start, qreal height);

// The tail's tip on a top or bottom edge: offset + 16 within 8 … max(8, w − 8).
qreal computeNoteTailCenterX(qreal cardWidth, qreal tailOffset);

}  // namespace qv
