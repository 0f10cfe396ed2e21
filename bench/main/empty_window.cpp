// The yardstick of the start-up benchmark: a program that shows one empty
// widget and says so at its first frame, then waits to be ended.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class EmptyWindow final : public QWidget {
 protected:
  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      std::fprintf(stderr, "empty: first frame\n");
      std::fflush(stderr);
    }
    return handled;
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  EmptyWindow window;
  window.resize(1280, 720);
  window.show();
  return QApplication::exec();
}
