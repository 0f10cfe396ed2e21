#include "keyboard/keyboard_test_support.h"

#include "keyboard/action.h"

#include <QApplication>
#include <QWidget>

namespace qv::test {

namespace {

bool send(QWidget* target, const Key& key, QEvent::Type type) {
  const auto event = keyEvent(key, type);
  QApplication::sendEvent(target, event.get());
  return event->isAccepted();
}

class FakeTimer final : public OneShotTimer {
 public:
  explicit FakeTimer(std::weak_ptr<bool> live) : live_(std::move(live)) {}
  ~FakeTimer() override {
    if (auto l = live_.lock()) *l = false;
  }

 private:
  std::weak_ptr<bool> live_;
};

}  // namespace

std::unique_ptr<QKeyEvent> keyEvent(const Key& key, QEvent::Type type) {
  return std::make_unique<QKeyEvent>(type, key.key, key.modifiers, key.text, key.repeat);
}

bool press(QWidget* target, const Key& key) { return send(target, key, QEvent::KeyPress); }
bool release(QWidget* target, const Key& key) { return send(target, key, QEvent::KeyRelease); }

void IntentRecorder::attach(QWidget* host, const std::vector<Intent>& intents) {
  for (Intent intent : intents) {
    ActionScope::on(host).setAction(intent, std::make_shared<CallbackAction>([this, intent] {
                                      raised.append(QString::fromLatin1(intent.name.data(), intent.name.size()));
                                    }));
  }
}

std::unique_ptr<OneShotTimer> FakeTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto pending = std::make_shared<Pending>(Pending{now_ + delay, std::move(fire)});
  timers_.push_back(pending);
  // The handle cancels through a flag shared with the entry.
  auto live = std::shared_ptr<bool>(pending, &pending->live);
  return std::make_unique<FakeTimer>(live);
}

void FakeTimers::advance(std::chrono::milliseconds ms) {
  now_ += ms;
  for (const auto& t : timers_) {
    if (t->live && t->due <= now_) {
      t->live = false;
      t->fire();
    }
  }
}

int FakeTimers::pending() const {
  int count = 0;
  for (const auto& t : timers_) count += t->live ? 1 : 0;
  return count;
}

}  // namespace qv::test
