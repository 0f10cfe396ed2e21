#pragma once

// The one-line width of a short meta text (a tag name, a key, a tempo) as
// the list rows, tiles, the tag filter and the tags dialog lay it out. Rows
// measure every tag of every row they lay out, so the widths are kept in
// one process-wide cache of at most 512 entries, emptied whole when it
// would grow past that.
//
// Thread: the UI thread (the cache is not locked).

#include "ui/metrics/text_width.h"

#include <QFont>
#include <QString>
#include <functional>

class QWidget;

namespace qv {

struct TextStyle;

// `style` over the default text style of `context` (its font), at the
// context's text scale.
QFont metaTextFont(QWidget* context, const TextStyle& style);

// What a measure reads of its context: the default text style (the view's
// font) and the text scale, which the view depends on from then on. Taken
// once by a caller that measures many texts for one view.
struct MetaTextContext {
  explicit MetaTextContext(QWidget* context);
  QFont base;
  TextScaler scaler;
};

// The width of `text` on one line, left to right, in `style` over the
// context's default text style at the context's text scale; rounded up to a
// whole logical pixel with `roundUp`. `context` depends on its text scale.
qreal measuredMetaTextWidth(QWidget* context, const TextStyle& style, const QString& text, bool roundUp = true);
qreal measuredMetaTextWidth(const MetaTextContext& context, const TextStyle& style, const QString& text,
                            bool roundUp = true);

// Tests: the number of cached widths.
int metaTextWidthCacheSizeForTesting();

// Tests: measures cache misses with `measure` instead of measureTextWidth
// (the font is already scaled) and empties the cache; the destructor puts
// the real measurement back and empties it again. One at a time.
class ScopedMetaTextMeasurer {
 public:
  using Measure = std::function<qreal(const QString& text, const QFont& font)>;
  explicit ScopedMetaTextMeasurer(Measure measure);
  ~ScopedMetaTextMeasurer();
  ScopedMetaTextMeasurer(const ScopedMetaTextMeasurer&) = delete;
  ScopedMetaTextMeasurer& operator=(const ScopedMetaTextMeasurer&) = delete;
};

}  // namespace qv
