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
    // Taken out of every themed tree (a closing dialog, a retired view), the
    // view keeps its look; it shows again only under a theme.
    const bool leftEveryTheme =
        event->type() == ScopeChangeEvent::type() && !findThemeOf(static_cast<QWidget*>(watched));
    if ((event->type() == QEvent::Show || event->type() == ScopeChangeEvent::type()) && !leftEveryTheme) {
      // The lookup makes the view depend on the theme, so its changes come back here.
      apply_(themeForPainting(static_cast<QWidget*>(watched)));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(const AppTheme&)> apply_;
};

}  // namespace

void watchTheme(QWidget* view, std::function<void(const AppTheme&)> apply) { new ThemeWatch(view, std::move(apply)); }

}  // namespace qv
