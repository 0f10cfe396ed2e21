// Tried as a new user would, until real callers land: a window opens a
// confirmation, a form with a text field and a search list picker, works
// each by keyboard only, narrows the window below 600 and back, closes each
// and checks that the focus returns to the page. Built with the tests, not
// run by ctest: run it by hand (scripts/run's offscreen platform works) and
// read what it prints; it writes a picture of each dialog into the folder
// given as its argument and exits non-zero when a check fails.
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Drives a confirmation, a form and two pickers, one after another, over a single page in one
// window. Each dialog is opened with showDialogRoute, its callbacks write the shared `result` and
// close the route, and the main flow then compares `result`, the navigator's depth and the focused
// widget with what it expects. The sections depend on their order: each starts with the page field
// focused and the window 900 wide, as the one before left it. Failed checks add to `failures`,
// which decides the exit code at the end.
int failures = 0;
QString pictures;

// A failed check is counted and the run goes on, so one run prints the outcome of the later steps
// too.
void check(bool ok, const QString& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", qPrintable(what));
  if (!ok) ++failures;
}

// Prefers the object name and falls back to the class name, so a focused widget without a name
// still prints as something readable, such as QLineEdit.
QString focusName() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return u"(nothing)"_s;
  return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : focus->objectName();
}

// Runs the event loop for at least 50 ms in five rounds, so that work posted during one round,
// such as a layout or a focus change, can run in the next.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(10);
}

// The key goes to whatever holds the focus at that moment, as real typing would, so a dialog that
// puts the focus in the wrong place shows up in the later checks.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), k, modifiers);
  settle();
}

// Without a folder argument `pictures` is empty and no picture is taken; the checks run the same
// either way.
void picture(QWidget* window, const QString& name) {
  if (pictures.isEmpty()) return;
  const QString path = QDir(pictures).filePath(name + u".png"_s);
  window->grab().save(path);
  std::printf("     picture %s\n", qPrintable(path));
}

// The height stays at 640, so only the width can change a dialog's layout; the wait lets that
// layout finish before anything is read or grabbed.
void resizeTo(QWidget* window, int width) {
  window->resize(width, 640);
  settle();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1) pictures = QString::fromLocal8Bit(argv[1]);

  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
  auto* home = new QWidget;
  auto* pageField = new QLineEdit(home);
  pageField->setObjectName(u"page-field"_s);
  (new QVBoxLayout(home))->addWidget(pageField);
  // The expanding spacer takes the spare height and keeps the page field at the top.
  home->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // The page is the navigator's first entry, so a depth of 1 means that no dialog is open.
  auto* navigator = new Navigator(home);
  (new QVBoxLayout(&window))->addWidget(navigator);
  window.layout()->setContentsMargins(0, 0, 0, 0);
  window.resize(900, 640);
  window.show();
  // Key focus belongs to the active window, so the window is activated before the page field asks
  // for the focus. That field is what each closed dialog must give the focus back to.
  QApplication::setActiveWindow(&window);
  pageField->setFocus();
  settle();
  // Keeps the task of each opened dialog until main ends. None is awaited: the outcome is read
  // from `result`, which the callbacks fill in.
  std::vector<QCoro::Task<std::optional<QString>>> tasks;
  QString result;

  // A confirmation: Tab walks its buttons, Enter confirms.
  std::printf("-- confirmation\n");
  // The callbacks run long after this builder has returned, so they hold their own copy of the
  // closer; `result` is taken by reference because it lives in main.
  tasks.push_back(showDialogRoute<QString>(home, [&result](DialogCloser<QString> closer) {
    return new QvDialog({.title = u"Discard changes?"_s,
                         .content = new QLabel(u"Your edits to this chart will be lost."_s),
                         .onCancel = [closer] { closer.dismiss(); },
                         .onConfirm =
                             [closer, &result] {
                               result = u"discarded"_s;
                               closer.close(result);
                             },
                         .confirmLabel = u"Discard"_s,
                         .destructive = true});
  }));
  settle();
  std::printf("     focus on open: %s\n", qPrintable(focusName()));
  // The two Tabs move the focus and print where it lands. The Return further down goes to the
  // widget they ended on, and it must still confirm after the window has been narrowed and
  // widened.
  key(Qt::Key_Tab);
  std::printf("     after Tab: %s\n", qPrintable(focusName()));
  key(Qt::Key_Tab);
  std::printf("     after Tab: %s\n", qPrintable(focusName()));
  picture(&window, u"tryout_confirmation"_s);
  resizeTo(&window, 560);
  picture(&window, u"tryout_confirmation_560"_s);
  resizeTo(&window, 900);
  key(Qt::Key_Return);
  check(result == u"discarded"_s, u"Enter confirmed the confirmation"_s);
  check(navigator->depth() == 1, u"the confirmation closed"_s);
  check(QApplication::focusWidget() == pageField, u"the focus is back on the page field (%1)"_s.arg(focusName()));

  // A form with a text field: Ctrl+Enter saves; narrowed it goes full-screen
  // and the typed text stays.
  std::printf("-- form\n");
  // Emptied so that a failure message below shows what this dialog wrote, not the text left by the
  // confirmation.
  result.clear();
  QLineEdit* nameField = nullptr;
  tasks.push_back(showDialogRoute<QString>(home, [&result, &nameField](DialogCloser<QString> closer) {
    nameField = new QLineEdit;
    nameField->setObjectName(u"name-field"_s);
    // onConfirm copies this local pointer, while `nameField` carries the same widget out to the
    // steps below.
    auto* field = nameField;
    return new QvDialog({.title = u"Rename setlist"_s,
                         .content = field,
                         .onCancel = [closer] { closer.dismiss(); },
                         .onConfirm =
                             [closer, field, &result] {
                               result = field->text();
                               closer.close(result);
                             },
                         .confirmLabel = u"Save"_s,
                         .confirmKey = DialogConfirmKey::ctrlEnter,
                         .fullScreenOnNarrow = true});
  }));
  settle();
  std::printf("     focus on open: %s\n", qPrintable(focusName()));
  // Tab is pressed only if the field did not get the focus on opening; one Tab at most may be
  // needed to reach it.
  if (QApplication::focusWidget() != nameField) key(Qt::Key_Tab);
  check(QApplication::focusWidget() == nameField, u"the keyboard reaches the text field (%1)"_s.arg(focusName()));
  // Typed before the window narrows, so the later comparison shows that the same field and its
  // text survive the change of layout.
  QTest::keyClicks(nameField, u"Friday gig"_s);
  resizeTo(&window, 560);
  // The casts are unchecked: the form has to be the top route here. The pointer is used again at
  // 900, so the dialog must be the same object in both layouts.
  auto* form = static_cast<QvDialog*>(static_cast<DialogRoute*>(navigator->currentRoute())->dialog());
  check(form->isFullScreen(), u"at 560 the form is full-screen"_s);
  check(nameField->text() == u"Friday gig"_s, u"the typed text stayed"_s);
  std::printf("     focus at 560: %s\n", qPrintable(focusName()));
  picture(&window, u"tryout_form_560"_s);
  resizeTo(&window, 900);
  check(!form->isFullScreen(), u"at 900 the form floats again"_s);
  picture(&window, u"tryout_form_900"_s);
  key(Qt::Key_Return, Qt::ControlModifier);
  check(result == u"Friday gig"_s, u"Ctrl+Enter saved \"%1\""_s.arg(result));
  check(navigator->depth() == 1, u"the form closed"_s);
  check(QApplication::focusWidget() == pageField, u"the focus is back on the page field (%1)"_s.arg(focusName()));

  // A picker: type, Down into the list, Enter picks; Esc closes a second one.
  std::printf("-- picker\n");
  result.clear();
  QList<QString> songs;
  for (int i = 1; i <= 200; ++i) songs << u"Song %1"_s.arg(i);
  // `keep` receives the closer before the dialog is built; both calls below pass one that ignores
  // it.
  auto openPicker = [&](std::function<void(DialogCloser<QString>)> keep) {
    tasks.push_back(showDialogRoute<QString>(home, [&, keep](DialogCloser<QString> closer) {
      keep(closer);
      SearchListPickerSpec<QString> spec;
      spec.title = u"Add songs"_s;
      spec.searchHint = u"Search songs"_s;
      spec.items = Stream<QList<QString>>::just(songs);
      spec.filter = [](const QList<QString>& all, const QString& query) {
        QList<QString> visible;
        for (const QString& s : all) {
          if (s.contains(query, Qt::CaseInsensitive)) visible << s;
        }
        return visible;
      };
      // Called again as the visible items change: the first call creates the state, later ones get
      // it back as `existing` and give it new parameters. The cast holds because this builder
      // returns no other type.
      spec.listBuilder = [closer, &result](QWidget* existing, QWidget*, const SearchListPickerList<QString>& list) {
        auto* state = existing ? static_cast<KeyboardListNavigatorState*>(existing) : new KeyboardListNavigatorState;
        KeyboardListNavigator params;
        params.itemCount = static_cast<int>(list.visibleItems.size());
        params.itemExtent = 36;
        params.focusNode = list.listFocusNode;
        // The lambda holds its own copy of the visible items, so a row drawn later is looked up in
        // the list it was built for. A recycled row gets its text set anew.
        params.itemBuilder = [items = list.visibleItems](QWidget* row, int index, bool highlighted) -> QWidget* {
          auto* label = row ? static_cast<QLabel*>(row) : new QLabel;
          label->setMargin(8);
          label->setText((highlighted ? u"▸ "_s : QString()) + items.value(index));
          return label;
        };
        params.onOpen = [closer, &result, items = list.visibleItems](int index) {
          result = items.value(index);
          closer.close(result);
        };
        state->setNavigator(std::move(params));
        list.listKey.attach(state);
        return state;
      };
      spec.emptyBuilder = [](QWidget* existing, QWidget*, const QList<QString>&) -> QWidget* {
        return existing ? existing : new QLabel(u"No songs match."_s);
      };
      spec.onCancel = [closer] { closer.dismiss(); };
      return new SearchListPickerDialog<QString>(std::move(spec));
    }));
    settle();
  };
  openPicker([](DialogCloser<QString>) {});
  std::printf("     focus on open: %s\n", qPrintable(focusName()));
  check(focusName() == u"search-input"_s, u"the search field has the focus"_s);
  // Songs 1, 10 to 19 and 100 to 199 match, 111 in all, in list order: Song 1, Song 10, Song 11
  // and so on.
  QTest::keyClicks(QApplication::focusWidget(), u"song 1"_s);
  settle();
  resizeTo(&window, 560);
  std::printf("     focus at 560: %s\n", qPrintable(focusName()));
  picture(&window, u"tryout_picker_560"_s);
  resizeTo(&window, 900);
  // The highlight starts on index 0, Song 1. The first Down moves it to Song 10 and the second to
  // Song 11, so Return must pick Song 11; that also needs the query to have survived the resizing.
  key(Qt::Key_Down);
  std::printf("     after Down: %s\n", qPrintable(focusName()));
  key(Qt::Key_Down);
  picture(&window, u"tryout_picker_900"_s);
  key(Qt::Key_Return);
  check(result == u"Song 11"_s, u"Down, Down, Enter picked \"%1\""_s.arg(result));
  check(navigator->depth() == 1, u"the picker closed"_s);
  check(QApplication::focusWidget() == pageField, u"the focus is back on the page field (%1)"_s.arg(focusName()));

  // Opened afresh and left at once: Escape goes to the focused widget and must reach onCancel,
  // which dismisses the route.
  openPicker([](DialogCloser<QString>) {});
  key(Qt::Key_Escape);
  check(navigator->depth() == 1, u"Esc closed a second picker"_s);
  check(QApplication::focusWidget() == pageField, u"the focus is back on the page field (%1)"_s.arg(focusName()));
  settle();

  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
