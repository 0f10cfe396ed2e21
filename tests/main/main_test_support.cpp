#include "main_test_support.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace qv::test {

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
