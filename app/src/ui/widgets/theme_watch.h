#pragma once

#include <functional>

class QWidget;

namespace qv {

struct AppTheme;

// Calls `apply` with the theme above `view` (themeForPainting: the fallback
// where none stands) when the view is first shown and again whenever that
// theme changes or the view moves under another (not when it moves out from
// under every theme).
// For views that hand theme values to stock children (fonts and colours of
// labels); views that paint read themeForPainting in paintEvent instead.
// Attached to `view`.
void watchTheme(QWidget* view, std::function<void(const AppTheme&)> apply);

}  // namespace qv
