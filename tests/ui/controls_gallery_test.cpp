// Every control in one window, as a new user meets them: reached by Tab in
// order and worked by keyboard alone, the focus always shown.
#include "controls_test_support.h"
#include "ui/form_controls.h"
#include "ui/metadata_pill.h"
#include "ui/persistent_choice_list.h"
#include "ui/segmented_toggle.h"
#include "ui/setting_choice_row.h"
#include "ui/stepper_control.h"
#include "ui/tab_switcher.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icon_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using ControlsGallery = ControlWindow;

// The control callbacks append to `done`, the test works the controls one by one from the toggle
// to the segment, and the whole log is compared at the end. The callbacks refer to locals of this
// body, so they may run only while it does.
TEST_F(ControlsGallery, EveryControlByTabAndKeyboard) {
  std::vector<QString> done;
  SegmentedToggleOptions t;
  t.labels = {u"4/4"_s, u"3/4"_s, u"6/8"_s};
  // Declared ahead of its callback because the lambda captures the pointer itself. It is null
  // until the control is built, so the callback can use it only after that.
  SegmentedToggle* toggle = nullptr;
  t.onChanged = [&](int i) {
    done.push_back(u"toggle %1"_s.arg(i));
    toggle->setSelectedIndex(i);
  };
  toggle = new SegmentedToggle(t);
  FlatToggle* flat = nullptr;
  flat = new FlatToggle(
      u"Off"_s, u"On"_s, false,
      [&](bool v) {
        done.push_back(v ? u"flat on"_s : u"flat off"_s);
        flat->setValue(v);
      },
      u"Flash"_s, u"F"_s);
  DenseCheckboxRowOptions c;
  c.label = new QLabel(u"Count in"_s);
  c.onChanged = [&](bool v) { done.push_back(v ? u"check on"_s : u"check off"_s); };
  auto* check = new DenseCheckboxRow(c);
  StepperControlOptions s;
  s.label = u"Capo"_s;
  s.valueText = u"0"_s;
  s.onIncrement = [&] { done.push_back(u"capo +1"_s); };
  s.onDecrement = [&] { done.push_back(u"capo -1"_s); };
  auto* stepper = new StepperControl(s);
  SettingChoiceRowOptions r;
  r.label = u"Size"_s;
  r.options = {u"Small"_s, u"Large"_s};
  r.selectedIndex = 0;
  r.onSelect = [&](int i) { done.push_back(u"size %1"_s.arg(i)); };
  auto* row = new SettingChoiceRow(r);
  MetadataPillOptions p;
  p.text = u"Key G"_s;
  p.onTap = [&] { done.push_back(u"key"_s); };
  auto* pill = new MetadataPill(p);
  // The list reads the current choice through `selectedIndex` and reports a new one through
  // `onSelect`, so both work on this one variable.
  int selected = 0;
  ChoiceListConfig list;
  list.options = {{u"A4"_s, {}, {}}, {u"Letter"_s, {}, {}}};
  list.selectedIndex = [&selected] { return selected; };
  list.onSelect = [&](int i) {
    selected = i;
    done.push_back(u"paper %1"_s.arg(i));
  };
  // The builder receives the function that opens the list and ties it to the button's click, so
  // Space on the focused button opens it.
  auto* anchor = new ChoiceListAnchor(list, [](std::function<void()> open) {
    auto* b = new QPushButton(u"Paper"_s);
    QObject::connect(b, &QPushButton::clicked, std::move(open));
    return b;
  });
  auto* segment = new tab_switcher_detail::Segment(
      u"Songs"_s, ViewIcon::libraryMusicOutlined, true, [&] { done.push_back(u"songs"_s); }, true, std::nullopt);
  // Adding a parentless widget to the column gives it to the window and puts it at the end of the
  // focus chain, so this order is the Tab order checked below.
  for (QWidget* w : std::initializer_list<QWidget*>{toggle, flat, check, stepper, row, pill, anchor, segment}) {
    column->addWidget(w, 0, Qt::AlignLeft);
  }
  column->addStretch(1);
  show(520, 520);
  toggle->setFocus(Qt::TabFocusReason);

  // Tab goes to whichever widget has the focus, so each call moves one stop on and the calls below
  // must keep their order.
  const auto tab = [this] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget();
  };
  QTest::keyClick(toggle, Qt::Key_Right);
  EXPECT_EQ(toggle->outlineWidth(), 1.6) << "the outline shows the focus";
  EXPECT_EQ(tab(), flat);
  QTest::keyClick(flat, Qt::Key_Space);
  EXPECT_EQ(tab(), check->checkBox());
  EXPECT_TRUE(check->ring()->isFocused());
  QTest::keyClick(check->checkBox(), Qt::Key_Space);
  EXPECT_EQ(tab(), stepper->decrementButton()) << "the disabled-free stepper's buttons are stops";
  QTest::keyClick(stepper->decrementButton(), Qt::Key_Space);
  EXPECT_EQ(tab(), stepper->incrementButton());
  QTest::keyClick(stepper->incrementButton(), Qt::Key_Return);
  EXPECT_EQ(tab(), row->pills()[0]);
  EXPECT_EQ(tab(), row->pills()[1]);
  // This is the keypad's Enter, where the other steps send Return or Space. The second pill has
  // index 1, hence "size 1".
  QTest::keyClick(row->pills()[1], Qt::Key_Enter);
  EXPECT_EQ(tab(), pill);
  EXPECT_TRUE(pill->focusRing()->isFocused());
  QTest::keyClick(pill, Qt::Key_Return);
  EXPECT_EQ(tab(), anchor->control());
  QTest::keyClick(anchor->control(), Qt::Key_Space);
  // The keys below are sent straight to the view, so the test must stop here if none was opened.
  auto* open = window->findChild<choice_list_detail::ChoiceListView*>();
  ASSERT_TRUE(open);
  EXPECT_TRUE(QTest::qWaitFor([open] { return open->hasFocus(); }, 2000)) << "after its first frame";
  // Down moves from index 0 to 1 and Return picks it, which logs "paper 1". Escape then leaves the
  // list.
  QTest::keyClick(open, Qt::Key_Down);
  QTest::keyClick(open, Qt::Key_Return);
  QTest::keyClick(open, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), anchor->control()) << "the focus comes back";
  EXPECT_EQ(tab(), segment);
  QTest::keyClick(segment, Qt::Key_Space);
  // Comparing the full list also catches a callback that ran twice or out of turn.
  EXPECT_EQ(done, (std::vector<QString>{u"toggle 1"_s, u"flat on"_s, u"check on"_s, u"capo -1"_s, u"capo +1"_s,
                                        u"size 1"_s, u"key"_s, u"paper 1"_s, u"songs"_s}));
}

}  // namespace
