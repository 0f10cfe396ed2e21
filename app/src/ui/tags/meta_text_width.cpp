/*
 * Measures short texts through a process-wide cache keyed by the text and what shapes its width.
 * Callers with one text pass a widget; callers with many read the widget's font and scale once and
 * reuse them. The styled font is built only on a miss.
 */
#include "ui/tags/meta_text_width.h"

#include "core/process_state.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/text_styles.h"

#include <QHash>
#include <QWidget>
#include <cmath>

namespace qv {
namespace {

constexpr qsizetype kMetaTextCacheLimit = 512;

// The text, the context's default font and the parts of the style that
// change a width. Compared as Qt compares fonts: formatting a resolved
// font's description for the key cost more than the lookup it served.
struct MetaTextKey {
  QString text;
  QFont base;
  qreal size;
  int weight;
  qreal letterSpacing;
  bool italic;
  qreal scale;
  // Compares every field. A further style property that affects width has to become a field, or
  // texts differing only in it would share one width.
  bool operator==(const MetaTextKey&) const = default;
};

size_t qHash(const MetaTextKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.base, key.size, key.weight, key.letterSpacing, key.italic, key.scale);
}

struct MetaTextCache {
  QHash<MetaTextKey, qreal> widths;
  ScopedMetaTextMeasurer::Measure measure;
};

// Built on first use, so it is ready in whatever order static objects are initialised.
MetaTextCache& metaTextCache() {
  static MetaTextCache cache;
  return cache;
}

const ProcessStateReset kMetaTextCacheReset([] {
  metaTextCache().widths.clear();
  metaTextCache().measure = nullptr;
});

}  // namespace

QFont metaTextFont(QWidget* context, const TextStyle& style) {
  return textScaleOf(context).scaled(style.font(context->font()));
}

MetaTextContext::MetaTextContext(QWidget* context) : base(context->font()), scaler(textScaleOf(context)) {}

qreal measuredMetaTextWidth(QWidget* context, const TextStyle& style, const QString& text, bool roundUp) {
  return measuredMetaTextWidth(MetaTextContext(context), style, text, roundUp);
}

// Stores the width unrounded, so both settings of roundUp share an entry: 41.2 is returned as 42
// or as 41.2.
qreal measuredMetaTextWidth(const MetaTextContext& context, const TextStyle& style, const QString& text, bool roundUp) {
  MetaTextCache& cache = metaTextCache();
  MetaTextKey key{text,         context.base,         style.size, style.weight, style.letterSpacing,
                  style.italic, context.scaler.factor};
  auto found = cache.widths.constFind(key);
  qreal width = 0;
  if (found != cache.widths.constEnd()) {
    width = *found;
  } else {
    const QFont resolved = style.font(context.base);
    // The replacement measure receives a font already scaled, while measureTextWidth gets the
    // unscaled font and the scaler; scaling in both places would count the factor twice.
    width = cache.measure ? cache.measure(text, context.scaler.scaled(resolved))
                          : measureTextWidth(text, resolved, context.scaler);
    // Emptied before the insert, so the new width survives: a miss at 512 entries leaves exactly
    // one.
    if (cache.widths.size() >= kMetaTextCacheLimit) cache.widths.clear();
    cache.widths.insert(std::move(key), width);
  }
  return roundUp ? std::ceil(width) : width;
}

int metaTextWidthCacheSizeForTesting() { return static_cast<int>(metaTextCache().widths.size()); }

// Widths from the previous measure must not answer for the new one, so the cache is emptied on
// both ends of the scope.
ScopedMetaTextMeasurer::ScopedMetaTextMeasurer(Measure measure) {
  metaTextCache().measure = std::move(measure);
  metaTextCache().widths.clear();
}

ScopedMetaTextMeasurer::~ScopedMetaTextMeasurer() {
  metaTextCache().measure = nullptr;
  metaTextCache().widths.clear();
}

}  // namespace qv
