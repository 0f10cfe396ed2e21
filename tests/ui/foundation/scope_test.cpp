// Scope lookups over the parent chain and overlay owners, and the updates
// of dependent views.
#include "ui/foundation/scope.h"

#include "support/counting_view.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using qv::test::CountingView;

namespace {

class NumberScope : public Scope {
  Q_OBJECT
 public:
  NumberScope(QWidget* host, int n) : Scope(host), number(n) {}
  int number;

 Q_SIGNALS:
  void changed();
};

int numberAt(const QWidget* w) {
  const NumberScope* s = scopeOf<NumberScope>(w);
  return s ? s->number : -1;
}

}  // namespace

TEST(Scope, NearestScopeWinsAndOverlayEntriesReadTheirOwner) {
  QWidget window;
  new NumberScope(&window, 1);
  auto* content = new QWidget(&window);
  auto* inner = new QWidget(content);
  new NumberScope(inner, 2);
  auto* leaf = new QWidget(inner);
  auto* overlay = new QWidget(&window);
  auto* entry = new QWidget(overlay);

  EXPECT_EQ(numberAt(leaf), 2);
  EXPECT_EQ(numberAt(inner), 2);  // a scope on the view itself counts
  EXPECT_EQ(numberAt(content), 1);
  EXPECT_EQ(numberAt(entry), 1);  // no owner: the overlay's own parents

  setScopeOwner(entry, leaf);
  EXPECT_EQ(numberAt(entry), 2);
  EXPECT_EQ(scopeParent(entry), leaf);

  delete inner;  // the owner is gone: back to the parent chain
  EXPECT_EQ(scopeOwner(entry), nullptr);
  EXPECT_EQ(numberAt(entry), 1);
  QWidget lone;
  EXPECT_EQ(numberAt(&lone), -1);
}

TEST(Scope, DependentViewHearsChangesOnceAndRefindsItsScopeWhenMoved) {
  QWidget a, b;
  auto* scopeA = new NumberScope(&a, 1);
  auto* scopeB = new NumberScope(&b, 2);
  auto* middle = new QWidget(&a);
  auto* view = new CountingView(middle);

  dependOn(view, scopeA, &NumberScope::changed);
  dependOn(view, scopeA, &NumberScope::changed);  // once per notifier
  Q_EMIT scopeA->changed();
  EXPECT_EQ(view->heard, 1);

  // An ancestor moves: the view hears of it and drops the old dependency.
  middle->setParent(&b);
  EXPECT_EQ(view->heard, 2);
  EXPECT_EQ(numberAt(view), 2);
  Q_EMIT scopeA->changed();
  EXPECT_EQ(view->heard, 2);
  dependOn(view, scopeB, &NumberScope::changed);
  Q_EMIT scopeB->changed();
  EXPECT_EQ(view->heard, 3);

  // The watch follows the new chain, not the old one.
  auto* spare = new QWidget;
  a.setParent(spare);
  EXPECT_EQ(view->heard, 3);
  b.setParent(spare);
  EXPECT_EQ(view->heard, 4);
  b.setParent(nullptr);
  a.setParent(nullptr);
  delete spare;
}

TEST(Scope, OwnerChangeCountsAsChainChange) {
  QWidget window, content;
  new NumberScope(&content, 7);
  auto* entry = new CountingView(&window);
  int listened = 0;
  onScopeChainChange(entry, [&] { ++listened; });
  setScopeOwner(entry, &content);
  EXPECT_EQ(listened, 1);
  EXPECT_EQ(entry->heard, 1);
  setScopeOwner(entry, &content);  // unchanged: no notice
  EXPECT_EQ(listened, 1);
  EXPECT_EQ(numberAt(entry), 7);
}

#include "scope_test.moc"
