#pragma once

#include "ui/launch_external_url.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QUrl>
#include <memory>

namespace qv::test {

// Records every address it is asked to open, and opens it, refuses it or
// fails as told.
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

 private:
  std::shared_ptr<QPromise<void>> held_;
};

}  // namespace qv::test
