#include "ui/theme/theme_scope.h"

#include "core/errors.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>

using namespace qv;

namespace {

// Counts the scope-change events a view receives.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) ++changes;
    return QWidget::event(e);
  }
};

}  // namespace

TEST(ThemeOf, IsAStateErrorOutsideEveryTheme) {
  QWidget lone;
  EXPECT_THROW(themeOf(&lone), StateError);
  EXPECT_EQ(findThemeOf(&lone), nullptr);
  EXPECT_THROW(TagPalette::of(&lone), StateError);
}

TEST(ThemeOf, FindsTheNearestThemeAndTellsDependentViewsOfAChange) {
  QWidget root;
  auto* outer = new ThemeScope(&root, buildAppTheme(AppThemeChoice::backstage));
  auto* screen = new QWidget(&root);
  auto* inner = new ThemeScope(screen, buildAppTheme(AppThemeChoice::warmUp));
  auto* view = new Probe(screen);
  auto* beside = new Probe(&root);

  EXPECT_EQ(&themeOf(view), &inner->theme());
  EXPECT_EQ(&themeOf(beside), &outer->theme());
  EXPECT_EQ(&TagPalette::of(view), &*inner->theme().tags);

  inner->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  QApplication::processEvents();
  EXPECT_EQ(view->changes, 1);
  EXPECT_EQ(beside->changes, 0);
  EXPECT_EQ(themeOf(view).choice, AppThemeChoice::acoustic);
}

TEST(ThemeForPainting, DependsLikeThemeOfAndFallsBackInsteadOfThrowing) {
  QWidget root;
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::warmUp));
  auto* view = new Probe(&root);
  EXPECT_EQ(&themeForPainting(view), &scope->theme());
  scope->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  QApplication::processEvents();
  EXPECT_EQ(view->changes, 1);

  Probe lone;
  const AppTheme* fallback = nullptr;
  EXPECT_NO_THROW(fallback = &themeForPainting(&lone));
  EXPECT_EQ(fallback->choice, AppThemeChoice::backstage);
  EXPECT_EQ(&themeForPainting(&lone), fallback);  // one fixed theme
}

TEST(ThemeScope, GivesItsHostAndStockChildrenThePalette) {
  QWidget root;
  auto* field = new QLineEdit(&root);
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::greenRoom));
  EXPECT_EQ(field->palette().color(QPalette::Base), scope->theme().scheme.surfaceContainerHighest);
  scope->setTheme(buildAppTheme(AppThemeChoice::soundcheck));
  EXPECT_EQ(root.palette().color(QPalette::Window), scope->theme().scheme.surface);
  EXPECT_EQ(field->palette().color(QPalette::Text), scope->theme().scheme.onSurface);
}
