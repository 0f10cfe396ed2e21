// One typed character in a search list picker over 5,000 items with a
// substring filter: the filter and the relayout of the list must stay under
// 16 ms.
#include "core/stream.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

namespace {

// A picker dialog is opened over a stream of 5,000 titles, and key events are then sent to its
// search field. The filter turns the query into the visible items, and the list builder passes
// these to a navigator that is created once and given new parameters on later calls. Rows are
// recycled the same way, so a reused label gets its text afresh. The callbacks count into local
// variables of the benchmark, which is why the dialog is dismissed before the function returns.
QWidget* row(QWidget* existing, const QString& name) {
  auto* label = existing ? static_cast<QLabel*>(existing) : new QLabel;
  label->setMargin(8);
  label->setText(name);
  return label;
}

QWidget* list(QWidget* existing, const qv::SearchListPickerList<QString>& picked) {
  // The cast holds because this function is the list's only builder and returns no other type.
  auto* state = existing ? static_cast<qv::KeyboardListNavigatorState*>(existing) : new qv::KeyboardListNavigatorState;
  qv::KeyboardListNavigator params;
  params.itemCount = static_cast<int>(picked.visibleItems.size());
  params.itemExtent = 36;
  params.focusNode = picked.listFocusNode;
  // Copies the list handle, so rows can still be built after picked is gone. QList shares its
  // data, so this doesn't copy 5,000 strings. The value call gives an empty string for an index
  // out of range.
  params.itemBuilder = [items = picked.visibleItems](QWidget* existingRow, int index, bool) {
    return row(existingRow, items.value(index));
  };
  state->setNavigator(std::move(params));
  picked.listKey.attach(state);
  return state;
}

// sendEvent returns only after the field has handled the key. A line edit inserts the text the
// event carries, while Backspace works by its key code and needs none.
void type(QWidget* target, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

void BM_TypeOneCharacterInAPickerOverFiveThousandItems(benchmark::State& state) {
  QWidget window;
  new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
  auto* navigator = new qv::Navigator(new QWidget);
  (new QVBoxLayout(&window))->addWidget(navigator);
  window.resize(1000, 800);
  window.show();
  QList<QString> items;
  for (int i = 0; i < 5000; ++i) items << QStringLiteral("Song number %1").arg(i);

  qv::SearchListPickerSpec<QString> spec;
  spec.title = QStringLiteral("Add songs");
  spec.items = qv::Stream<QList<QString>>::just(items);
  spec.filter = [](const QList<QString>& all, const QString& query) {
    QList<QString> visible;
    for (const QString& item : all) {
      // An empty query is contained in every string, so Backspace on the last character brings
      // back all 5,000 items.
      if (item.contains(query, Qt::CaseInsensitive)) visible << item;
    }
    return visible;
  };
  int queries = 0;
  qsizetype shown = 0;
  spec.onQueryChanged = [&queries](const QString&) { ++queries; };
  spec.listBuilder = [&shown](QWidget* existing, QWidget*, const qv::SearchListPickerList<QString>& picked) {
    shown += picked.visibleItems.size();
    return list(existing, picked);
  };
  std::optional<qv::DialogCloser<bool>> closer;
  auto task = qv::showDialogRoute<bool>(navigator, [&closer, &spec](qv::DialogCloser<bool> c) {
    // Keeps a handle on the dialog outside the builder, so that the benchmark can close it at the
    // end.
    closer.emplace(c);
    return new qv::SearchListPickerDialog<QString>(spec);
  });
  QApplication::processEvents();
  // Found by object name, and only after the event pass above has given the dialog the chance to
  // build its field.
  auto* input = window.findChild<QLineEdit*>(QStringLiteral("search-input"));
  input->setFocus();
  QApplication::processEvents();

  // Every step is one key: "7" narrows 5,000 to 1,355, Backspace widens
  // them again.
  bool narrow = true;
  for (auto _ : state) {
    if (narrow) {
      type(input, Qt::Key_7, QStringLiteral("7"));
    } else {
      type(input, Qt::Key_Backspace, QString());
    }
    // Layout requests are posted, not run at once. Sending them here puts the relayout into the
    // measured step.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    narrow = !narrow;
  }
  // Proof that each key filtered: the query changes and the rows listed.
  state.counters["queries"] = queries;
  // The average over both directions: equal numbers of narrow and wide lists give (1,355 + 5,000)
  // / 2 = 3,177.5. Lists built while the dialog opened are in the sum too and raise it slightly.
  // Without a query the result is 0.
  state.counters["rows_per_key"] = queries ? static_cast<double>(shown) / queries : 0;
  closer->dismiss();
  QApplication::processEvents();
}
BENCHMARK(BM_TypeOneCharacterInAPickerOverFiveThousandItems)->Unit(benchmark::kMillisecond);

}  // namespace
