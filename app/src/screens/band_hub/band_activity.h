#pragma once

// The Activity card's content: the band's stored content watched while the
// section lives, turned into dated sentences by the band activity feed and
// listed newest first with a short time label each. The feed is built on a
// worker; the section shows nothing until the first content and its feed
// arrive, "Nothing yet" for an empty feed, and stays empty when the stream
// fails.
//
// The stream is kept while the band stays the same; another band id takes a
// new one (and so does coming back to an earlier band). A new repositories
// aggregate alone keeps it.
//
// Thread: the UI thread.

#include "band/band_activity.h"
#include "sync/remote/member_doc.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class Repositories;

// "just now", "<m>m ago", "<h>h ago", "yesterday", the English weekday, or
// "Mar 5", from `time` to `now`, both read in local time.
QString activityTimeLabel(const QDateTime& time, const QDateTime& now);

struct BandActivitySectionInputs {
  QString bandId;
  // Outlives the section.
  std::shared_ptr<const Repositories> repositories;
  QList<BandMemberInfo> roster;
};

class BandActivitySection : public QWidget {
  Q_OBJECT
 public:
  explicit BandActivitySection(BandActivitySectionInputs inputs, QWidget* parent = nullptr);
  ~BandActivitySection() override;

  void setInputs(BandActivitySectionInputs inputs);
  // The feed shown, or none before the first one.
  const std::optional<QList<BandActivityEvent>>& feed() const { return feed_; }
  // How many content streams the section has taken.
  int streamsTaken() const { return streamsTaken_; }

 Q_SIGNALS:
  // A new feed is shown.
  void feedShown();

 private:
  void resolveStream();
  void rebuildFeed();
  void show(QList<BandActivityEvent> feed);

  BandActivitySectionInputs inputs_;
  std::optional<QString> watchedBandId_;
  std::unique_ptr<Subscription> subscription_;
  std::optional<BandActivityContent> content_;
  std::optional<QList<BandActivityEvent>> feed_;
  quint64 generation_ = 0;
  int streamsTaken_ = 0;
  QPointer<QWidget> rows_;
};

}  // namespace qv
