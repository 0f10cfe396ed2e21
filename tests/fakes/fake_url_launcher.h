#pragma once

#include "core/url_launcher.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QUrl>
#include <functional>
#include <memory>

namespace qv::test {

// Records every address it is asked to open, and opens it, refuses it or
// fails as told. With `browse` set it also plays the browser: an address it
// opens is handed to `browse` (after the launch answered), which may read it
// and visit the page it leads to.
class FakeUrlLauncher final : public UrlLauncher {
 public:
  enum class Answer {
    open,
    refuse,
    failPlatform,  // an UrlLaunchPlatformError
    failOther,     // a StateError
  };

  QCoro::Task<bool> openExternal(QUrl url) override;
  // Answers the launch held now.
  void release();

  Answer answer = Answer::open;
  // Each launch waits for release() before it answers.
  bool hold = false;
  QList<QUrl> opened;
  std::function<void(const QUrl&)> browse;

 private:
  std::shared_ptr<QPromise<void>> held_;
};

}  // namespace qv::test
