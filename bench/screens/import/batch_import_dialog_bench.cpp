// The batch import's dialogs measured on the UI thread.
//  - A folder of 200 charts (190 text files of the corpus shapes, 10 PDFs)
//    from the picker's answer to the review dialog's first frame (aim:
//    500 ms), with the longest step the loop took meanwhile (aim: 16 ms).
//  - The review over 1,000 rows: open to first frame (aim: 100 ms), one
//    search keystroke and Ctrl+A (aim: 16 ms each), and a commit of 200 rows
//    whose confirm label must follow every row.
#include "batch_import_bench_library.h"
#include "pdf/pdf_engine.h"
#include "screens/import/batch_import_dialog.h"
#include "screens/import/batch_import_review_dialog.h"
#include "support/bench_runner.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotimer.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using namespace std::chrono_literals;
using qv::bench::run;
using qv::bench::turnLoopUntil;

const QString kBenchBand = QStringLiteral("bench-band");

// Answers every folder request with one path at once.
class AnsweringDialogs final : public qv::FileDialogFacility {
 public:
  explicit AnsweringDialogs(QString folder) : folder_(std::move(folder)) {}
  QCoro::Task<std::optional<qv::PickedFile>> pickFile(QString, qv::FileTypeFilter, QStringList) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFileFrom(QString, QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override {
    const QString folder = folder_;
    co_return folder;
  }

 private:
  QString folder_;
};

// A window with a theme, a navigator over a page and the message bar.
struct BenchWindow {
  QWidget window;
  QWidget* page = nullptr;
  qv::Navigator* navigator = nullptr;

  BenchWindow() {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    page = new QWidget;
    navigator = new qv::Navigator(page, &window);
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(navigator);
    new qv::MessageBarHost(&window);
    window.resize(1100, 800);
    window.show();
    // Keys reach the focused widget of the active window only.
    window.activateWindow();
    turnLoopUntil([this] { return QApplication::activeWindow() == &window; });
  }
  qv::QvDialog* top() const {
    auto* route = qobject_cast<qv::DialogRoute*>(navigator->currentRoute());
    return route ? qobject_cast<qv::QvDialog*>(route->dialog()) : nullptr;
  }
  // The dialog on top once shown and painted.
  qv::QvDialog* shownDialog() {
    qv::QvDialog* dialog = nullptr;
    turnLoopUntil([&] {
      dialog = top();
      return dialog && dialog->isVisible();
    });
    dialog->repaint();
    return dialog;
  }
};

// The longest gap between two turns of the loop while it runs: a
// zero-interval timer stamps every turn.
class LongestStep {
 public:
  LongestStep() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  qint64 longestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void BM_PickedFolderToReviewFirstFrame(benchmark::State& state) {
  qv::bench::BatchImportBenchLibrary library(false);
  qv::PdfEngine engine;
  AnsweringDialogs dialogs(library.folder.path());
  qv::setFileDialogFacility(&dialogs);
  qint64 longest = 0;
  for (auto _ : state) {
    BenchWindow window;
    LongestStep steps;
    auto flow = std::make_unique<QCoro::Task<>>(
        qv::showBatchImportDialog(window.page, kBenchBand, QStringLiteral("Band"), library.repositories,
                                  QStringLiteral("me"), {}, qv::BatchImportServices{.pdfEngine = &engine}));
    qv::QvDialog* review = nullptr;
    turnLoopUntil([&] {
      review = window.top();
      return review && review->isVisible() && review->spec().title.startsWith(QStringLiteral("Import into"));
    });
    review->repaint();
    longest = std::max(longest, steps.longestMs());
    state.PauseTiming();
    review->cancelFromKeyboard();
    turnLoopUntil([&] { return flow->isReady(); });
    state.ResumeTiming();
  }
  qv::setFileDialogFacility(nullptr);
  state.counters["longest_step_ms"] = static_cast<double>(longest);
}
QV_BENCHMARK(BM_PickedFolderToReviewFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

QList<qv::BatchImportRow> benchRows(int count) {
  QList<qv::BatchImportRow> rows;
  for (int i = 0; i < count; ++i) {
    qv::BatchImportRow row;
    row.entry = std::make_shared<qv::IoImportFolderEntry>(QStringLiteral("/charts/Chart %1.cho").arg(i));
    row.formatLabel = QStringLiteral("ChordPro");
    row.title = QStringLiteral("Song number %1").arg(i);
    row.artist = QStringLiteral("Artist %1").arg(i % 37);
    row.kind = i % 10 == 0 ? qv::BatchImportRowKind::duplicate : qv::BatchImportRowKind::newSong;
    if (i % 20 == 0) {
      row.existingSongId = QStringLiteral("song-%1").arg(i);
      row.existingArtist = QStringLiteral("Old");
    }
    rows << row;
  }
  return rows;
}

// The review whose confirm label the commit checks after each row, and how
// many rows found it reading their progress.
QPointer<qv::QvDialog> gCheckedReview;
int gRowsFollowed = 0;

QString visibleConfirmText(qv::QvDialog* dialog) {
  for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>(QStringLiteral("dialog-confirm"))) {
    if (button->isVisible()) return button->text();
  }
  return {};
}

QCoro::Task<qv::BatchImportCommitResult> yieldingCommit(QSet<int> chosen, std::function<void(int, int)> onProgress) {
  const int total = static_cast<int>(chosen.size());
  for (int done = 1; done <= total; ++done) {
    onProgress(done, total);
    if (gCheckedReview &&
        visibleConfirmText(gCheckedReview) == QStringLiteral("Importing %1 of %2...").arg(done).arg(total)) {
      ++gRowsFollowed;
    }
    co_await QCoro::sleepFor(0ms);
  }
  qv::BatchImportCommitResult result;
  result.importedCount = total;
  co_return result;
}

qv::BatchImportReviewInputs reviewInputs(int count, bool withDuplicates = true) {
  qv::BatchImportReviewInputs inputs;
  inputs.bandName = QStringLiteral("Band");
  inputs.rows = benchRows(count);
  if (!withDuplicates) {
    for (qv::BatchImportRow& row : inputs.rows) {
      row.kind = qv::BatchImportRowKind::newSong;
      row.existingSongId.reset();
      row.existingArtist.reset();
    }
  }
  inputs.commit = [](QSet<int> chosen, QSet<int>, std::optional<QString>, std::function<void(int, int)> progress) {
    return yieldingCommit(std::move(chosen), std::move(progress));
  };
  return inputs;
}

using ReviewAnswer = QCoro::Task<std::optional<qv::BatchImportCommitResult>>;

void BM_Review1000RowsOpenToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    BenchWindow window;
    auto answer = std::make_unique<ReviewAnswer>(qv::showBatchImportReviewDialog(window.page, reviewInputs(1000)));
    qv::QvDialog* review = window.shownDialog();
    state.PauseTiming();
    review->cancelFromKeyboard();
    turnLoopUntil([&] { return answer->isReady(); });
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_Review1000RowsOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Argument 0: one search keystroke; 1: Ctrl+A in the field, each on a
// freshly opened review (so that it checks the 100 unchecked rows).
void BM_Review1000RowsKey(benchmark::State& state) {
  const bool selectAll = state.range(0) == 1;
  int round = 0;
  QString label;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<BenchWindow>();
    auto answer = std::make_unique<ReviewAnswer>(qv::showBatchImportReviewDialog(window->page, reviewInputs(1000)));
    auto* review = dynamic_cast<qv::SearchListPickerDialog<int>*>(window->shownDialog());
    QLineEdit* field = review->picker()->searchField()->findChild<QLineEdit*>();
    field->setFocus();
    QApplication::processEvents();
    state.ResumeTiming();
    if (selectAll) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
      QApplication::sendEvent(field, &press);
    } else {
      const QString digit = QString::number(++round % 10);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + round % 10, Qt::NoModifier, digit);
      QApplication::sendEvent(field, &press);
    }
    review->repaint();
    state.PauseTiming();
    label = visibleConfirmText(review);
    review->cancelFromKeyboard();
    turnLoopUntil([&] { return answer->isReady(); });
    state.ResumeTiming();
  }
  // The confirm label after the key: Ctrl+A checked every row.
  state.SetLabel(label.toStdString());
}
QV_BENCHMARK(BM_Review1000RowsKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// A commit of 200 rows: the confirm label after each reported row.
void BM_ReviewCommit200RowsFollowsEachRow(benchmark::State& state) {
  for (auto _ : state) {
    BenchWindow window;
    auto answer =
        std::make_unique<ReviewAnswer>(qv::showBatchImportReviewDialog(window.page, reviewInputs(200, false)));
    gCheckedReview = window.shownDialog();
    gRowsFollowed = 0;
    gCheckedReview->confirm();
    turnLoopUntil([&] { return answer->isReady(); });
  }
  // Rows after which the label read their progress: 200 when it follows.
  state.counters["rows_followed"] = gRowsFollowed;
}
QV_BENCHMARK(BM_ReviewCommit200RowsFollowsEachRow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
