/*
 * Checks how a widget finds its theme: from the nearest ThemeScope above it, else from the place
 * named by a BuildingFor guard, else from a fixed fallback or, with themeOf, by an error. Probe
 * counts the change events that reach a view, and KeepsInk reads its colour again on each one.
 * Together they show that setTheme and reparenting both reach the views that read the theme.
 */
#include "ui/theme/theme_scope.h"

#include "core/errors.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <memory>

using namespace qv;

namespace {

// Counts the scope-change events a view receives.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;

 protected:
  // Counts the event, then passes it on so that QWidget's own handling still runs.
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) ++changes;
    return QWidget::event(e);
  }
};

}  // namespace

TEST(ThemeOf, IsAStateErrorOutsideEveryTheme) {
  QWidget lone;
  // themeOf throws where findThemeOf returns null, so a caller that can do without a theme has a
  // way to ask.
  EXPECT_THROW(themeOf(&lone), StateError);
  EXPECT_EQ(findThemeOf(&lone), nullptr);
  EXPECT_THROW(TagPalette::of(&lone), StateError);
}

TEST(ThemeOf, FindsTheNearestThemeAndTellsDependentViewsOfAChange) {
  QWidget root;
  // The heap widgets belong to `root` through their Qt parents, so nothing is deleted by hand.
  auto* outer = new ThemeScope(&root, buildAppTheme(AppThemeChoice::backstage));
  auto* screen = new QWidget(&root);
  auto* inner = new ThemeScope(screen, buildAppTheme(AppThemeChoice::warmUp));
  auto* view = new Probe(screen);
  auto* beside = new Probe(&root);

  // Reading the theme comes first on purpose: the test is about views that depend on it. Both
  // scopes stand above `view`, and the nearer one wins.
  EXPECT_EQ(&themeOf(view), &inner->theme());
  EXPECT_EQ(&themeOf(beside), &outer->theme());
  EXPECT_EQ(&TagPalette::of(view), &*inner->theme().tags);

  inner->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  QApplication::processEvents();
  EXPECT_EQ(view->changes, 1);
  // `beside` stands under the outer scope, whose theme did not change.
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
  // The same address twice shows that the fallback is not built anew for each call.
  EXPECT_EQ(&themeForPainting(&lone), fallback);  // one fixed theme
}

TEST(ThemeScope, GivesItsHostAndStockChildrenThePalette) {
  QWidget root;
  // Made before the scope, so the scope has to hand its palette to children that already exist.
  auto* field = new QLineEdit(&root);
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::greenRoom));
  EXPECT_EQ(field->palette().color(QPalette::Base), scope->theme().scheme.surfaceContainerHighest);
  scope->setTheme(buildAppTheme(AppThemeChoice::soundcheck));
  EXPECT_EQ(root.palette().color(QPalette::Window), scope->theme().scheme.surface);
  EXPECT_EQ(field->palette().color(QPalette::Text), scope->theme().scheme.onSurface);
}

// A view built apart that keeps what it read from the theme, as a view
// handing a colour to a stock child does: it reads again on each change.
class KeepsInk : public QWidget {
 public:
  // Without a parent this first read gets the fallback, or the theme of a BuildingFor place if a
  // guard is alive.
  explicit KeepsInk(QWidget* parent = nullptr) : QWidget(parent) { read(); }
  QColor ink;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) read();
    return QWidget::event(e);
  }

 private:
  void read() { ink = themeForPainting(this).scheme.onSurface; }
};

TEST(ThemeForPainting, AViewThatReadTheFallbackReadsTheThemeItIsPlacedUnder) {
  const QColor fallbackInk = buildAppTheme(AppThemeChoice::backstage).scheme.onSurface;
  QWidget root;
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::acoustic));
  auto* view = new KeepsInk;
  // Sits below a plain widget, so the change has to travel through a child that never read a
  // theme.
  auto* nested = new KeepsInk(new QWidget(view));
  EXPECT_EQ(view->ink, fallbackInk);

  view->setParent(&root);
  // No events are processed in between: the views must have read again by the time setParent
  // returns, and likewise setTheme below.
  EXPECT_EQ(view->ink, scope->theme().scheme.onSurface);
  EXPECT_EQ(nested->ink, scope->theme().scheme.onSurface);
  scope->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  EXPECT_EQ(nested->ink, scope->theme().scheme.onSurface);
}

TEST(BuildingFor, AViewBuiltForAPlaceReadsItsThemeFromTheStartAndFollowsItThere) {
  QWidget root;
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::acoustic));
  auto* place = new QWidget(&root);
  std::unique_ptr<KeepsInk> page;
  {
    // The guard counts only while it lives, so the braces decide which theme a parentless view
    // reads.
    const BuildingFor building(place);
    {
      QWidget elsewhere;
      auto* inner = new ThemeScope(&elsewhere, buildAppTheme(AppThemeChoice::greenRoom));
      const BuildingFor nestedBuild(&elsewhere);
      EXPECT_EQ(KeepsInk().ink, inner->theme().scheme.onSurface);  // the innermost counts
      // `unplaced` stands under no theme, so this guard is passed over and the next one out still
      // counts.
      QWidget unplaced;
      const BuildingFor unthemed(&unplaced);
      EXPECT_EQ(KeepsInk().ink, inner->theme().scheme.onSurface);  // unless it stands under none
    }
    // The inner guards are gone, so `place` decides again.
    page = std::make_unique<KeepsInk>();
  }
  EXPECT_EQ(page->ink, scope->theme().scheme.onSurface);

  // Placed, it stands under the theme of its place like any view.
  page->setParent(place);
  EXPECT_EQ(page->ink, scope->theme().scheme.onSurface);
  scope->setTheme(buildAppTheme(AppThemeChoice::warmUp));
  EXPECT_EQ(page->ink, scope->theme().scheme.onSurface);
  // Taking the page out of `place` also leaves the unique_ptr as its sole owner before `root` is
  // destroyed.
  page->setParent(nullptr);
  EXPECT_EQ(page->ink, buildAppTheme(AppThemeChoice::backstage).scheme.onSurface);  // no guard now
}
