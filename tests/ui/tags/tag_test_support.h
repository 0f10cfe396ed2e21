#pragma once

// A themed window for the tag views: the shared test font, a theme scope
// (dark or light), a text scale scope, and widths measured through the
// meta text seam so that the tag arithmetic comes out exact.

#include "records/song.h"
#include "support/test_image.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/tags/meta_text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>

namespace qv::test {

// A song's summary with its tags and stored colours.
inline SongSummary summaryTagged(QString id, QStringList tags, TagColorMap colors = {}) {
  SongSummary s;
  s.id = std::move(id);
  s.title = s.id;
  s.tags = std::move(tags);
  s.tagColors = std::move(colors);
  return s;
}

inline constexpr AppThemeChoice kTagDarkTheme = AppThemeChoice::backstage;
inline constexpr AppThemeChoice kTagLightTheme = AppThemeChoice::acoustic;

class TagWindow : public ::testing::Test {
 protected:
  void SetUp() override { build(kTagDarkTheme); }

  void build(AppThemeChoice choice) {
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    new ThemeScope(window.get(), buildAppTheme(choice));
    scale = new TextScaleScope(window.get(), TextScaler::none());
  }

  // Widths from the table, at 12 px; other texts 6 px a character. Scaled
  // with the font's pixel size, so a text scale changes them.
  void exactWidths(QHash<QString, qreal> table) {
    measureWith([table = std::move(table)](const QString& text, const QFont& font) {
      const qreal base = table.contains(text) ? table.value(text) : 6.0 * text.size();
      return base * fontPixels(font) / 12.0;
    });
  }

  // Widths from `measure` as they are, counted in `measured`.
  void measureWith(ScopedMetaTextMeasurer::Measure measure) {
    measurer.reset();
    measurer = std::make_unique<ScopedMetaTextMeasurer>(
        [this, measure = std::move(measure)](const QString& text, const QFont& font) {
          ++measured;
          return measure(text, font);
        });
  }

  static qreal fontPixels(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
  }

  void show(int width = 420, int height = 120) {
    window->resize(width, height);
    window->show();
    QApplication::processEvents();
  }

  QImage grab() const {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(themeOf(window.get()).pageBackground);
    window->render(&image);
    return image;
  }

  std::unique_ptr<QWidget> window;
  TextScaleScope* scale = nullptr;
  std::unique_ptr<ScopedMetaTextMeasurer> measurer;
  int measured = 0;
};

}  // namespace qv::test
