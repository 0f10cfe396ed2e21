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

struct MetaTextKey {
  QString text;
  QString font;  // the resolved style: family, size, weight, spacing
  qreal scale;
  bool operator==(const MetaTextKey&) const = default;
};

size_t qHash(const MetaTextKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.scale); }

struct MetaTextCache {
  QHash<MetaTextKey, qreal> widths;
  ScopedMetaTextMeasurer::Measure measure;
};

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

qreal measuredMetaTextWidth(QWidget* context, const TextStyle& style, const QString& text, bool roundUp) {
  const QFont resolved = style.font(context->font());
  const TextScaler scaler = textScaleOf(context);
  MetaTextCache& cache = metaTextCache();
  MetaTextKey key{text, resolved.key(), scaler.factor};
  auto found = cache.widths.constFind(key);
  qreal width = 0;
  if (found != cache.widths.constEnd()) {
    width = *found;
  } else {
    width = cache.measure ? cache.measure(text, scaler.scaled(resolved)) : measureTextWidth(text, resolved, scaler);
    if (cache.widths.size() >= kMetaTextCacheLimit) cache.widths.clear();
    cache.widths.insert(std::move(key), width);
  }
  return roundUp ? std::ceil(width) : width;
}

int metaTextWidthCacheSizeForTesting() { return static_cast<int>(metaTextCache().widths.size()); }

ScopedMetaTextMeasurer::ScopedMetaTextMeasurer(Measure measure) {
  metaTextCache().measure = std::move(measure);
  metaTextCache().widths.clear();
}

ScopedMetaTextMeasurer::~ScopedMetaTextMeasurer() {
  metaTextCache().measure = nullptr;
  metaTextCache().widths.clear();
}

}  // namespace qv
