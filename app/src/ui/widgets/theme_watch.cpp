#include "ui/widgets/theme_watch.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QWidget>

namespace qv {
namespace {

class ThemeWatch : public QObject {
 public:
  ThemeWatch(QWidget* view, std::function<void(const AppTheme&)> apply) : QObject(view), apply_(std::move(apply)) {
    view->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = static_cast<QWidget*>(watched);
    // A view taken out from under its theme (while it is torn down) keeps
    // its look; one shown outside every theme takes the fallback.
    const bool apply =
        event->type() == QEvent::Show || (event->type() == ScopeChangeEvent::type() && findThemeOf(view));
    // The lookup makes the view depend on the theme, so its changes come back here.
    if (apply) apply_(themeForPainting(view));
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(const AppTheme&)> apply_;
};

}  // namespace

void watchTheme(QWidget* view, std::function<void(const AppTheme&)> apply) { new ThemeWatch(view, std::move(apply)); }

}  // namespace qv
