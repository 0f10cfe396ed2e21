#pragma once

#include "reference/web/docked_webview_host.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

class PendingCompletion;

// The one web view host a docked player holds at a time: made at the
// player's first load, initialised once however many loads wait for it,
// wired to the player's handlers, and taken away at a stop to be disposed.
// A stopped player holds none; its next load makes a new one. Lives inside
// its player (the owner). UI thread.
class DockedHostSlot {
 public:
  struct Handlers {
    std::function<void(const QString& text)> message;
    std::function<void(const QString& url)> urlChanged;
  };

  // `name` begins the player's log lines ("YouTube", "Spotify"); the
  // handlers run in `owner`'s context and detached work ends with it.
  DockedHostSlot(QObject* owner, QString name, DockedWebviewHostFactory make, Handlers handlers);
  ~DockedHostSlot();
  DockedHostSlot(const DockedHostSlot&) = delete;
  DockedHostSlot& operator=(const DockedHostSlot&) = delete;

  // The host held, made when there is none.
  DockedWebviewHost& hold();
  DockedWebviewHost* host() const { return host_.get(); }
  bool ready() const { return host_ && ready_; }
  // Initialises the held host once and wires it; callers during the first
  // initialisation wait for it and see its failure. A host taken away
  // meanwhile is left unwired (its taker disposes it).
  QCoro::Task<> ensureReady();
  // The host's view while it is ready, else null.
  QWidget* surface() const;
  // Without waiting, and only while ready; failures are logged.
  void runScriptDetached(const QString& script);
  void loadDetached(const QString& url);
  // Takes the host away, unwired and no longer ready.
  std::unique_ptr<DockedWebviewHost> take();
  // Disposes a taken host; a failure only logs "<name> webview dispose
  // failed: " and the error.
  QCoro::Task<> dispose(std::unique_ptr<DockedWebviewHost> host) const;

 private:
  void unwire();

  QObject* owner_;
  QString name_;
  DockedWebviewHostFactory make_;
  Handlers handlers_;
  std::unique_ptr<DockedWebviewHost> host_;
  bool ready_ = false;
  std::shared_ptr<PendingCompletion> readiness_;
  QMetaObject::Connection messages_;
  QMetaObject::Connection urlChanges_;
};

// The slot of a player whose host is of a kind of its own.
template <class Host>
class DockedHostSlotOf final : public DockedHostSlot {
 public:
  DockedHostSlotOf(QObject* owner, QString name, std::function<std::unique_ptr<Host>()> make, Handlers handlers)
      : DockedHostSlot(
            owner, std::move(name), [make = std::move(make)] { return std::unique_ptr<DockedWebviewHost>(make()); },
            std::move(handlers)) {}
  // Every host of this slot was made by its own factory.
  Host& hold() { return static_cast<Host&>(DockedHostSlot::hold()); }
  Host* host() const { return static_cast<Host*>(DockedHostSlot::host()); }
};

}  // namespace qv
