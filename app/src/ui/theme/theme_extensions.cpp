/*
 * Mixes theme colours and supplies the tag colours for dark and light themes. Lookups take the
 * theme's own palette if it has one, else the built-in one for its brightness. Both lerp methods
 * rest on layOver, one colour at a time.
 */
#include "ui/theme/theme_extensions.h"

#include "ui/theme/app_theme.h"

namespace qv {

namespace {

using Slots = std::array<QColor, TagPalette::kSlots>;

Slots slotsOf(const std::array<QRgb, TagPalette::kSlots>& argb) {
  Slots out;
  for (size_t i = 0; i < argb.size(); ++i) out[i] = QColor::fromRgba(argb[i]);
  return out;
}

}  // namespace

QColor layOver(const QColor& top, qreal p, const QColor& bottom) {
  const auto mix = [p](int a, int b) { return qRound(p * a + (1 - p) * b); };
  return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()),
                mix(top.alpha(), bottom.alpha()));
}

QColor lerpColor(const QColor& from, const QColor& to, qreal t) { return layOver(to, t, from); }

AppAccents AppAccents::lerp(const std::optional<AppAccents>& other, qreal t) const {
  if (!other) return *this;
  return {lerpColor(accent, other->accent, t), lerpColor(chordAccent, other->chordAccent, t)};
}

const TagPalette& TagPalette::builtIn(ThemeBrightness brightness) {
  // Entry i is tag number i + 1 in both lists, so their order has to match. A list shorter than
  // kSlots would compile and leave transparent colours at its end.
  static const TagPalette dark(slotsOf({
      0xFFFF8A8A,
      0xFFFB923C,
      0xFFFACC15,
      0xFF4ADE80,
      0xFF2DD4BF,
      0xFF74B3FF,
      0xFFB4A0FF,
      0xFFF78BC4,
      0xFFA9B0BC,
      0xFFFF4D4D,
      0xFFC08457,
      0xFFA3E635,
      0xFFB5B04A,
      0xFF22D3EE,
      0xFF818CF8,
      0xFFE879F9,
      0xFFFB7185,
      0xFFF3F4F6,
  }));
  static const TagPalette light(slotsOf({
      0xFFC81E1E,
      0xFFA84A07,
      0xFF7A5E00,
      0xFF137338,
      0xFF0E6F68,
      0xFF1D4ED8,
      0xFF7C3AED,
      0xFFBE185D,
      0xFF5B6270,
      0xFFB00020,
      0xFF7A4A21,
      0xFF4D7C0F,
      0xFF666600,
      0xFF0E7490,
      0xFF4338CA,
      0xFFA21CAF,
      0xFFBE123C,
      0xFF1F2937,
  }));
  return brightness == ThemeBrightness::dark ? dark : light;
}

const TagPalette& TagPalette::of(const AppTheme& theme) {
  // The result may refer to what theme.tags holds, so it should not be kept longer than the theme.
  return theme.tags ? *theme.tags : builtIn(theme.brightness());
}

const TagPalette& TagPalette::of(QWidget* view) { return of(themeOf(view)); }

QColor TagPalette::color(int number) const {
  const bool inRange = number >= 1 && number <= kSlots;
  // Numbers count from 1, kNeutralSlot included, hence the -1 after the choice. Zero, negative and
  // too large numbers get the neutral colour.
  return colors_[static_cast<size_t>(inRange ? number : kNeutralSlot) - 1];
}

TagPalette TagPalette::lerp(const std::optional<TagPalette>& other, qreal t) const {
  // With nothing to blend towards, the palette stays as it is for every t.
  if (!other) return *this;
  Slots mixed;
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = lerpColor(colors_[i], other->colors_[i], t);
  return TagPalette(mixed);
}

}  // namespace qv
