// The focus gate: requestFocus asks the gates on the target and its
// ancestors, and a declining one keeps the focus where it is.

#include "keyboard/focus_gate.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Nests field inside inner inside outer, with other beside them in the same window. A gate on
// outer or inner thus stands above field but not above other, which holds the focus at the start
// of each test.
class FocusGates : public ::testing::Test {
 protected:
  void SetUp() override {
    outer = new QWidget(&window);
    inner = new QWidget(outer);
    field = new QLineEdit(inner);
    other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(outer);
    layout->addWidget(other);
    (new QVBoxLayout(outer))->addWidget(inner);
    (new QVBoxLayout(inner))->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    drainEvents();
  }

  // Owns the widgets below through Qt's parent links, so the raw pointers need no delete.
  QWidget window;
  QWidget* outer = nullptr;
  QWidget* inner = nullptr;
  QLineEdit* field = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(FocusGates, RequestFocus_GatesOnTheAncestors_AreAskedAndOneRefusalKeepsTheFocus) {
  struct Case {
    const char* name;
    bool outerAllows;
    bool innerAllows;
    bool moves;
  };
  for (const Case& c : {Case{"both allow", true, true, true}, Case{"the outer declines", false, true, false},
                        Case{"the inner declines", true, false, false}}) {
    SCOPED_TRACE(c.name);
    // The case where both gates allow leaves the focus on field, so each case first puts it back
    // on other.
    other->setFocus();
    int asked = 0;
    FocusGate::set(outer, [&] {
      ++asked;
      return c.outerAllows;
    });
    FocusGate::set(inner, [&] {
      ++asked;
      return c.innerAllows;
    });
    // Asking and requesting must give the same answer; only the second call may move the focus.
    EXPECT_EQ(canRequestFocus(field), c.moves);
    EXPECT_EQ(requestFocus(field), c.moves);
    drainEvents();
    EXPECT_EQ(window.focusWidget(), c.moves ? static_cast<QWidget*>(field) : other);
    // Only a lower bound: the test does not fix how many gates are asked, or in which order, once
    // one has declined.
    EXPECT_GE(asked, 1);
  }
}

TEST_F(FocusGates, RequestFocus_NoGateOrNull_MovesPlainlyOrDoesNothing) {
  EXPECT_TRUE(requestFocus(field));
  drainEvents();
  EXPECT_EQ(window.focusWidget(), field);
  EXPECT_FALSE(requestFocus(nullptr));
  EXPECT_FALSE(canRequestFocus(nullptr));

  FocusGate::set(outer, [] { return false; });
  // Replaces the declining gate set just before, so the request below succeeds only if an empty
  // function really removes it.
  FocusGate::set(outer, {});
  other->setFocus();
  EXPECT_TRUE(requestFocus(field)) << "an empty gate lets the focus in";
}

}  // namespace
}  // namespace qv::test
