/*
 * Keeps laid-out plain texts in one hash keyed by text and font, so that a repeated pair gets its
 * stored QStaticText back instead of a new layout.
 */
#include "ui/metrics/static_text_cache.h"

#include <QHash>
#include <QPainter>
#include <QTransform>

namespace qv {
namespace {

constexpr qsizetype kStaticTextCacheLimit = 512;

struct StaticTextKey {
  QString text;
  QFont font;
  bool operator==(const StaticTextKey&) const = default;
};

size_t qHash(const StaticTextKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font); }

QHash<StaticTextKey, QStaticText>& staticTexts() {
  static QHash<StaticTextKey, QStaticText> texts;
  return texts;
}

}  // namespace

const QStaticText& staticTextFor(const QString& text, const QFont& font) {
  QHash<StaticTextKey, QStaticText>& texts = staticTexts();
  StaticTextKey key{text, font};
  if (auto found = texts.constFind(key); found != texts.constEnd()) return *found;
  // Clearing destroys the texts behind references returned earlier, so a caller has to finish
  // drawing with one result before it asks for the next.
  if (texts.size() >= kStaticTextCacheLimit) texts.clear();
  QStaticText laidOut(text);
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.prepare(QTransform(), font);
  return *texts.insert(std::move(key), std::move(laidOut));
}

int staticTextCacheSizeForTesting() { return static_cast<int>(staticTexts().size()); }

}  // namespace qv
