/*
 * Builds key events from a Key and delivers them synchronously, so a test can read at once whether
 * a widget accepted the key. Key-down and key-up share one sending path. The recorder logs the
 * names of raised intents in the order they arrive.
 */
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

}  // namespace

std::unique_ptr<QKeyEvent> keyEvent(const Key& key, QEvent::Type type) {
  return std::make_unique<QKeyEvent>(type, key.key, key.modifiers, key.text, key.repeat);
}

bool press(QWidget* target, const Key& key) { return send(target, key, QEvent::KeyPress); }
bool release(QWidget* target, const Key& key) { return send(target, key, QEvent::KeyRelease); }

void IntentRecorder::attach(QWidget* host, const std::vector<Intent>& intents) {
  for (Intent intent : intents) {
    // The callback keeps a pointer to the recorder, so the recorder must outlive any use of the
    // host's actions.
    ActionScope::on(host).setAction(intent, std::make_shared<CallbackAction>([this, intent] {
                                      raised.append(QString::fromLatin1(intent.name.data(), intent.name.size()));
                                    }));
  }
}

}  // namespace qv::test
