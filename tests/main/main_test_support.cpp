#include "main_test_support.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace qv::test {

void FakeWindowController::record(const QString& call) {
  calls << call;
  if (onCall) onCall(call);
  const QString name = call.section(u'(', 0, 0);
  if (failing.contains(name)) throw StateError(name + QStringLiteral(" failed"));
}

QCoro::Task<> FakeWindowController::ensureInitialized() {
  record(QStringLiteral("ensureInitialized"));
  co_return;
}

QCoro::Task<> FakeWindowController::waitUntilReadyToShow() {
  record(QStringLiteral("waitUntilReadyToShow"));
  co_return;
}

QCoro::Task<> FakeWindowController::setMinimumSize(QSize size) {
  record(QStringLiteral("setMinimumSize(%1x%2)").arg(size.width()).arg(size.height()));
  minimumSize = size;
  co_return;
}

QCoro::Task<> FakeWindowController::hideTitleBar() {
  record(QStringLiteral("hideTitleBar"));
  co_return;
}

QCoro::Task<> FakeWindowController::setPreventClose(bool prevent) {
  record(QStringLiteral("setPreventClose(%1)").arg(prevent ? u"true" : u"false"));
  preventClose = prevent;
  co_return;
}

QCoro::Task<> FakeWindowController::close() {
  record(QStringLiteral("close"));
  if (preventClose) {
    notifyClose();
  } else {
    closed = true;
  }
  co_return;
}

QCoro::Task<> FakeWindowController::show() {
  record(QStringLiteral("show"));
  co_return;
}

QCoro::Task<bool> FakeWindowController::isMinimized() {
  record(QStringLiteral("isMinimized"));
  co_return minimized;
}

QCoro::Task<> FakeWindowController::restore() {
  record(QStringLiteral("restore"));
  minimized = false;
  co_return;
}

QCoro::Task<> FakeWindowController::focus() {
  record(QStringLiteral("focus"));
  co_return;
}

QCoro::Task<QRectF> FakeWindowController::bounds() {
  record(QStringLiteral("bounds"));
  co_return windowBounds;
}

QCoro::Task<> FakeWindowController::setBounds(QRectF bounds) {
  record(QStringLiteral("setBounds"));
  windowBounds = bounds;
  co_return;
}

QCoro::Task<> FakeWindowController::maximize() {
  record(QStringLiteral("maximize"));
  maximized = true;
  co_return;
}

QCoro::Task<> FakeWindowController::unmaximize() {
  record(QStringLiteral("unmaximize"));
  maximized = false;
  co_return;
}

QCoro::Task<bool> FakeWindowController::isMaximized() {
  record(QStringLiteral("isMaximized"));
  co_return maximized;
}

QCoro::Task<> FakeWindowController::minimize() {
  record(QStringLiteral("minimize"));
  minimized = true;
  co_return;
}

QCoro::Task<bool> FakeWindowController::isFullScreen() {
  record(QStringLiteral("isFullScreen"));
  co_return fullScreen;
}

QCoro::Task<> FakeWindowController::setFullScreen(bool on) {
  record(QStringLiteral("setFullScreen(%1)").arg(on ? u"true" : u"false"));
  fullScreen = on;
  co_return;
}

QCoro::Task<> FakeWindowController::startDragging() {
  record(QStringLiteral("startDragging"));
  co_return;
}

void FakeWindowController::userCloses() {
  if (preventClose) {
    notifyClose();
  } else {
    closed = true;
  }
}

namespace {
class FakeTimer final : public OneShotTimer {
 public:
  explicit FakeTimer(std::shared_ptr<bool> live) : live_(std::move(live)) {}
  ~FakeTimer() override { *live_ = false; }

 private:
  std::shared_ptr<bool> live_;
};
}  // namespace

std::unique_ptr<OneShotTimer> FakeTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto entry = std::make_shared<Entry>(Entry{now_ + delay, started_++, std::move(fire)});
  entries_.push_back(entry);
  return std::make_unique<FakeTimer>(std::shared_ptr<bool>(entry, &entry->live));
}

void FakeTimers::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  for (;;) {
    std::shared_ptr<Entry> next;
    for (const auto& e : entries_) {
      if (e->live && e->due <= until &&
          (!next || e->due < next->due || (e->due == next->due && e->order < next->order)))
        next = e;
    }
    if (!next) break;
    now_ = std::max(now_, next->due);
    next->live = false;
    auto fire = next->fire;  // the entry may go while it fires
    fire();
  }
  now_ = until;
  std::erase_if(entries_, [](const auto& e) { return !e->live; });
}

int FakeTimers::pending() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->live; }));
}

QStringList lines(const std::string& captured) {
  return QString::fromStdString(captured).split(u'\n', Qt::SkipEmptyParts);
}

QStringList exitLines(const std::string& captured) {
  QStringList out;
  for (const QString& line : lines(captured)) {
    if (line.startsWith(QStringLiteral("exit: "))) out << line;
  }
  return out;
}

QStringList withoutMilliseconds(const QStringList& lines) {
  static const QRegularExpression elapsed(QStringLiteral("\\d+ ms"));
  QStringList out;
  for (QString line : lines) out << line.replace(elapsed, QStringLiteral("N ms"));
  return out;
}

}  // namespace qv::test
