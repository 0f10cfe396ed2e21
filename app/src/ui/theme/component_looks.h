#pragma once

// How the standard controls look under a theme, as data the views read.
// Sizes and radii are logical pixels. Pure data; any thread.

#include "ui/theme/text_styles.h"

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <optional>

namespace qv {

struct BorderLook {
  qreal width = 1;
  QColor color;
};

struct TopBarLook {
  QColor background;
  qreal elevation = 0;  // also while content scrolls under it
  bool centerTitle = false;
  qreal height = 44;
  TextStyle title;
  std::optional<QColor> bottomLine;  // dark themes only
};

struct TextFieldLook {
  bool dense = true;
  bool filled = true;
  QColor fill;
  QMarginsF contentPadding{12, 10, 12, 10};
  qreal radius = 10;  // outlines are borderless until focused
  qreal focusedBorderWidth = 1.6;
  QColor focusedBorder;
  QColor focusedErrorBorder;
  TextStyle label;
  TextStyle floatingLabel;
  TextStyle hint;
  TextStyle supporting;
  bool labelFloatsAutomatically = true;
  bool labelAlignsToStart = true;
};

struct IconLook {
  qreal size = 20;
  QColor color;
};

struct ChipLook {
  qreal horizontalPadding = 6;
  TextStyle label;
};

struct PopupMenuLook {
  QColor background;
  qreal radius = 10;
  TextStyle text;
};

struct DialogLook {
  QColor background;
  qreal radius = 14;
  std::optional<BorderLook> border;  // dark themes only
  QMarginsF actionsPadding{12, 8, 12, 8};
  QMarginsF insetPadding{12, 24, 12, 24};
};

struct ButtonLook {
  qreal radius = 10;
  std::optional<QColor> foreground;  // none: the control's default
};

struct MessageBarLook {
  bool floating = true;
  qreal radius = 10;
  QColor background;
  TextStyle text;
  QColor action;
};

struct DividerLook {
  QColor color;
  qreal thickness = 1;
  qreal space = 1;
};

struct ScrollbarLook {
  qreal thickness = 6;
  qreal radius = 3;
};

struct SliderLook {
  qreal trackHeight = 3;
  qreal overlayRadius = 12;
  QSizeF thumb{4, 14};
};

struct ListTileLook {
  bool dense = true;
  qreal horizontalPadding = 12;
  bool compact = true;
};

struct TooltipLook {
  QColor background;
  qreal radius = 8;
  TextStyle text;
  int waitMs = 500;
};

// Visual density as horizontal and vertical steps (compact is −2, −2).
struct VisualDensity {
  qreal horizontal = 0;
  qreal vertical = 0;
};
inline constexpr VisualDensity kCompactDensity{-2, -2};

// The compact outlined button: fixed height, no fixed width, no enlarged
// tap target, a rounded rectangle.
struct CompactButtonStyle {
  qreal fixedHeight;
  qreal minimumWidth;
  std::optional<qreal> fixedWidth;
  qreal horizontalPadding;
  bool enlargedTapTarget;
  qreal cornerRadius;
};
inline constexpr CompactButtonStyle kCompactButtonStyle{34, 0, std::nullopt, 10, false, 4};

struct ComponentLooks {
  TopBarLook topBar;
  TextFieldLook textField;
  IconLook icon;
  ChipLook chip;
  PopupMenuLook popupMenu;
  DialogLook dialog;
  ButtonLook filledButton;
  ButtonLook outlinedButton;
  ButtonLook textButton;
  MessageBarLook messageBar;
  DividerLook divider;
  ScrollbarLook scrollbar;
  SliderLook slider;
  ListTileLook listTile;
  TooltipLook tooltip;
};

}  // namespace qv
