#pragma once

#include "main/app_entry.h"

namespace qv::host {

// Hands the links the gate received to the module's listener.
// Thread: the UI thread.
class LaunchLinkSource final : public QvLaunchLinkSource {
 public:
  void setListener(std::function<void(const QString& link)> listener) override { listener_ = std::move(listener); }
  void setFilesListener(std::function<void(const QStringList& fileUris)> listener) override {
    filesListener_ = std::move(listener);
  }
  // Passes one accepted link on; dropped when nobody listens.
  void deliver(const QString& link) {
    if (listener_) listener_(link);
  }
  // Passes the accepted file URIs of one hand-over on; dropped when nobody
  // listens.
  void deliverFiles(const QStringList& fileUris) {
    if (filesListener_) filesListener_(fileUris);
  }

 private:
  std::function<void(const QString& link)> listener_;
  std::function<void(const QStringList& fileUris)> filesListener_;
};

}  // namespace qv::host
