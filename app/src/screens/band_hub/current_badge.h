#pragma once

class QLabel;
class QString;

namespace qv {

struct AppTheme;

// The small filled badge of the hub ("Current", "Current band", "You"):
// 10 at weight 600 in on-primary on the primary colour. UI thread.
QLabel* currentBadge(const QString& text, const AppTheme& theme);

}  // namespace qv
