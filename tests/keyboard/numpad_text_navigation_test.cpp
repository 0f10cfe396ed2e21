// Number-pad keys with Num Lock off act as the navigation keys in text fields.
#include "keyboard/numpad_text_navigation.h"
#include "keyboard/keyboard_test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr auto kKeypad = Qt::KeypadModifier;

// What a widget received, as its own event filter sees it (after the
// application filter had its say).
class KeySpy : public QObject {
 public:
  // The spy is only an event filter here and does not own the widget or belong to it.
  explicit KeySpy(QWidget* w) { w->installEventFilter(this); }
  QStringList seen;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      const auto* k = static_cast<QKeyEvent*>(e);
      // Key and modifiers are written in hex, so Shift+Home reads as down 1000010 2000000 ''. The
      // text must match the form that describe builds.
      seen << QStringLiteral("%1 %2 %3 '%4'")
                  .arg(e->type() == QEvent::KeyPress ? u"down"_s : u"up"_s)
                  .arg(k->key(), 0, 16)
                  .arg(k->modifiers().toInt(), 0, 16)
                  .arg(k->text());
    }
    // Lets the event go on, so the widget still acts on the key while it is being watched.
    return false;
  }
};

// Spells an expected key exactly as KeySpy records a real one; a change to either format must be
// made in both.
QString describe(QEvent::Type type, const Key& k) {
  return QStringLiteral("%1 %2 %3 '%4'")
      .arg(type == QEvent::KeyPress ? u"down"_s : u"up"_s)
      .arg(int(k.key), 0, 16)
      .arg(k.modifiers.toInt(), 0, 16)
      .arg(k.text);
}

class Numpad : public ::testing::Test {
 protected:
  // The navigation filter sits on the application, so it sees a key before the filters and
  // handlers of the target widget do.
  Numpad() : scoped(state) { qApp->installEventFilter(&navigation); }

  // A line edit holding "hello world" with the caret after "hello".
  QLineEdit* lineEdit() {
    auto* edit = new QLineEdit(u"hello world"_s, &window);
    edit->setCursorPosition(5);
    return edit;
  }

  // The order of these members matters: scoped is built from state, so state comes first. The
  // window comes last and is destroyed first, while the filter and the keyboard state still exist.
  FakeKeyboardState state;
  ScopedKeyboardState scoped;
  NumpadTextNavigation navigation;
  QWidget window;
};

}  // namespace

TEST_F(Numpad, LineEditCases) {
  struct Case {
    const char* name;
    Key key;
    bool numLock;
    QString text;
    int cursor;
    QString selected;
  };
  // Every case starts with the caret at 5, just before the space. Moving right with Shift
  // therefore selects that space, deleting forward joins the words into "helloworld", and going
  // back a word ends at 0. A digit key navigates only with Num Lock off, while a key that already
  // arrives as Home does so with Num Lock on too. Comma and period delete only when they bring no
  // character.
  const Case cases[] = {
      {"keypad 7 types with Num Lock on", {Qt::Key_7, kKeypad, u"7"_s}, true, u"hello7 world"_s, 6, {}},
      {"keypad Home moves to the start", {Qt::Key_Home, kKeypad, {}}, false, u"hello world"_s, 0, {}},
      {"Shift+keypad Home selects",
       {Qt::Key_Home, kKeypad | Qt::ShiftModifier, {}},
       true,
       u"hello world"_s,
       0,
       u"hello"_s},
      {"Shift+keypad 7 with Num Lock off selects",
       {Qt::Key_7, kKeypad | Qt::ShiftModifier, u"7"_s},
       false,
       u"hello world"_s,
       0,
       u"hello"_s},
      {"keypad 1 moves to the end", {Qt::Key_End, kKeypad, {}}, false, u"hello world"_s, 11, {}},
      {"keypad 4 moves back", {Qt::Key_Left, kKeypad, {}}, false, u"hello world"_s, 4, {}},
      {"Shift+keypad 6 extends", {Qt::Key_Right, kKeypad | Qt::ShiftModifier, {}}, false, u"hello world"_s, 6, u" "_s},
      {"Ctrl+keypad 4 goes back a word",
       {Qt::Key_Left, kKeypad | Qt::ControlModifier, {}},
       false,
       u"hello world"_s,
       0,
       {}},
      {"decimal point deletes forward", {Qt::Key_Delete, kKeypad, {}}, false, u"helloworld"_s, 5, {}},
      {"keypad Delete's control character counts as none",
       {Qt::Key_Delete, kKeypad, u"\x7f"_s},
       false,
       u"helloworld"_s,
       5,
       {}},
      {"keypad comma without a character deletes", {Qt::Key_Comma, kKeypad, {}}, false, u"helloworld"_s, 5, {}},
      {"keypad period without a character deletes", {Qt::Key_Period, kKeypad, {}}, false, u"helloworld"_s, 5, {}},
      {"decimal point types with Num Lock on", {Qt::Key_Period, kKeypad, u"."_s}, true, u"hello. world"_s, 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.numLockOn = c.numLock;
    // A fresh field for each case, so no text, caret or selection carries over.
    QLineEdit* edit = lineEdit();
    press(edit, c.key);
    EXPECT_EQ(edit->text(), c.text);
    EXPECT_EQ(edit->cursorPosition(), c.cursor);
    EXPECT_EQ(edit->selectedText(), c.selected);
    delete edit;
  }
}

// The keypad result is compared with what the field does for its own Ctrl+Delete, so the test does
// not have to fix how much counts as a word.
TEST_F(Numpad, CtrlDecimalPointEqualsTheFieldsOwnCtrlDelete) {
  QLineEdit* viaKeypad = lineEdit();
  QLineEdit* own = lineEdit();
  viaKeypad->setCursorPosition(0);
  own->setCursorPosition(0);
  press(viaKeypad, {Qt::Key_Delete, kKeypad | Qt::ControlModifier, {}});
  press(own, {Qt::Key_Delete, Qt::ControlModifier, {}});
  EXPECT_EQ(viaKeypad->text(), own->text());
  // Keeps the comparison from passing when neither key deleted anything.
  EXPECT_NE(viaKeypad->text(), u"hello world"_s);
}

// Key and modifiers have to match as a pair: Home is mapped on its own but not with Alt, and 8 is
// left alone with Ctrl although another test maps it with Ctrl+Shift. Releases pass through even
// for a mapped key.
TEST_F(Numpad, UnmappedKeysPassUnchanged) {
  const std::pair<QEvent::Type, Key> cases[] = {
      {QEvent::KeyPress, {Qt::Key_Delete, kKeypad | Qt::ShiftModifier, {}}},
      {QEvent::KeyPress, {Qt::Key_Home, kKeypad | Qt::AltModifier, {}}},
      {QEvent::KeyPress, {Qt::Key_Down, kKeypad | Qt::MetaModifier, {}}},
      {QEvent::KeyPress, {Qt::Key_8, kKeypad | Qt::ControlModifier, u"8"_s}},
      {QEvent::KeyRelease, {Qt::Key_Home, kKeypad, {}}},
  };
  for (const auto& [type, key] : cases) {
    QLineEdit* edit = lineEdit();
    KeySpy spy(edit);
    type == QEvent::KeyPress ? press(edit, key) : release(edit, key);
    // Comparing the whole list also shows that the key arrived exactly once, with its keypad flag
    // and text in place.
    EXPECT_EQ(spy.seen, QStringList{describe(type, key)});
    delete edit;
  }
}

// The keypad flag and the character "7" are gone and Shift remains, so the field cannot tell the
// key from the real Shift+Home.
TEST_F(Numpad, MappedKeysArriveAsTheDedicatedKeys) {
  QLineEdit* edit = lineEdit();
  KeySpy spy(edit);
  press(edit, {Qt::Key_7, kKeypad | Qt::ShiftModifier, u"7"_s});
  EXPECT_EQ(spy.seen, QStringList{describe(QEvent::KeyPress, {Qt::Key_Home, Qt::ShiftModifier, {}})});
}

// The paragraphs start at 0, 4 and 12, and the text ends at 17. From 7, up goes to the start of
// its own paragraph, 4, and then to 0, with the anchor left at 7. Down selects to the paragraph's
// end at 11, which is " two", and then goes on to 17.
TEST_F(Numpad, PlainTextEditParagraphsAndPages) {
  auto* edit = new QPlainTextEdit(&window);
  edit->setPlainText(u"one\ntwo two\nthree"_s);
  QTextCursor c = edit->textCursor();
  c.setPosition(7);  // after the first "two"
  edit->setTextCursor(c);
  const Qt::KeyboardModifiers ctrlShift = kKeypad | Qt::ControlModifier | Qt::ShiftModifier;

  press(edit, {Qt::Key_Up, ctrlShift, {}});
  EXPECT_EQ(edit->textCursor().selectionStart(), 4);
  press(edit, {Qt::Key_8, ctrlShift, {}});
  EXPECT_EQ(edit->textCursor().selectionStart(), 0);
  EXPECT_EQ(edit->textCursor().selectionEnd(), 7);

  // textCursor() returned a copy, so c was not moved by the key presses. Setting its position
  // moves the anchor along and clears the selection.
  c.setPosition(7);
  edit->setTextCursor(c);
  press(edit, {Qt::Key_Down, ctrlShift, {}});
  EXPECT_EQ(edit->textCursor().selectedText(), u" two"_s);
  press(edit, {Qt::Key_2, ctrlShift, {}});
  EXPECT_EQ(edit->textCursor().position(), 17);
}

TEST_F(Numpad, PageKeysEqualTheFieldsOwn) {
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QString::number(i);
  auto* viaKeypad = new QPlainTextEdit(lines.join(u'\n'), &window);
  auto* own = new QPlainTextEdit(lines.join(u'\n'), &window);
  // A page is as long as the visible area is high, so both fields need the same size for their
  // carets to agree.
  for (auto* e : {viaKeypad, own}) e->setGeometry(0, 0, 200, 150);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  press(viaKeypad, {Qt::Key_PageDown, kKeypad, {}});
  press(own, {Qt::Key_PageDown});
  // Shows that the page key moved the caret at all; otherwise two carets left at 0 would count as
  // equal.
  EXPECT_GT(own->textCursor().position(), 0);
  EXPECT_EQ(viaKeypad->textCursor().position(), own->textCursor().position());
  press(viaKeypad, {Qt::Key_9, kKeypad | Qt::ShiftModifier, u"9"_s});
  press(own, {Qt::Key_PageUp, Qt::ShiftModifier});
  EXPECT_EQ(viaKeypad->textCursor().position(), own->textCursor().position());
  // The anchors are compared too, because with Shift the page key must extend the selection and
  // not just move the caret.
  EXPECT_EQ(viaKeypad->textCursor().anchor(), own->textCursor().anchor());
}

// At the start of a wrapped line a second Home has nowhere to go within that line, so the keypad
// key goes on to the start of the visual line before it, here position 0. End does the same in the
// other direction.
TEST_F(Numpad, HomeAtASoftWrapContinuesToTheLineBefore) {
  auto* edit = new QPlainTextEdit(&window);
  edit->setGeometry(0, 0, 160, 120);
  edit->setPlainText(u"alpha beta gamma delta epsilon zeta eta theta"_s);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QTextLayout* layout = edit->document()->firstBlock().layout();
  // The narrow field has to wrap the text; without a second visual line, lineAt(1) below would
  // have nothing to return.
  ASSERT_GT(layout->lineCount(), 1);
  const int secondLine = layout->lineAt(1).textStart();

  QTextCursor c = edit->textCursor();
  c.setPosition(secondLine);
  edit->setTextCursor(c);
  press(edit, {Qt::Key_Home, kKeypad, {}});
  EXPECT_EQ(edit->textCursor().position(), 0);

  // End from the end of the first visual line goes on to the next one's end.
  c.setPosition(0);
  c.movePosition(QTextCursor::EndOfLine);
  edit->setTextCursor(c);
  // Taken before the key press, since the test needs the old end both as a lower bound for the
  // caret and as the expected anchor of the Shift selection.
  const int firstEnd = c.position();
  press(edit, {Qt::Key_1, kKeypad | Qt::ShiftModifier, u"1"_s});
  EXPECT_GT(edit->textCursor().position(), firstEnd);
  EXPECT_EQ(edit->textCursor().anchor(), firstEnd);
}

// Down from the keypad is mapped inside text fields, but a plain widget must get it with the
// keypad flag still set, so that its own key handling can tell the two keys apart.
TEST_F(Numpad, WithoutATextFieldTheKeyReachesTheFocusedWidgetUnchanged) {
  auto* plain = new QWidget(&window);
  plain->setFocusPolicy(Qt::StrongFocus);
  KeySpy spy(plain);
  const Key down{Qt::Key_Down, kKeypad, {}};
  press(plain, down);
  EXPECT_EQ(spy.seen, QStringList{describe(QEvent::KeyPress, down)});
}
