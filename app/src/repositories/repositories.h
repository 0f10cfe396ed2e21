#pragma once

#include "core/errors.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv {

class AppDatabase;
class BandRepository;
class DriftNoteSyncStore;
class DriftPdfChartRepository;
class DriftSetlistSyncStore;
class DriftSettingsRepository;
class DriftSongArtRepository;
class DriftSongSyncStore;
class LocalAudioRepository;
class MembershipRepository;
class NoteRepository;
class OEmbedCacheRepository;
class PdfChartStore;
class SetlistRepository;
class SongArtStore;
class SongRepository;

// An argument refused for its value; message() is the reason alone.
class NamedArgumentError : public ArgumentError {
 public:
  NamedArgumentError(QString name, QString value, QString message,
                     std::source_location where = std::source_location::current())
      : ArgumentError(std::move(message), where), name_(std::move(name)), value_(std::move(value)) {}
  const QString& name() const { return name_; }
  const QString& value() const { return value_; }

 private:
  QString name_;
  QString value_;
};

// What mergeBandInto moved.
struct BandMergeResult {
  // The notes moved: the merging user's and the quarantined ones together.
  qint64 notes = 0;
  // The notes of the foreign accounts, kept theirs and not pushed.
  qint64 quarantinedNotes = 0;
  qint64 setlists = 0;
  qint64 songs = 0;
};

// The arguments of mergeBandInto.
struct BandMerge {
  // Setlists and songs that stay behind in the source (and end tombstoned).
  QSet<QString> skipSetlistIds{};
  QSet<QString> skipSongIds{};
  // The user who takes over the source's notes.
  QString mergingUserId{};
  // Other accounts of this device, whose notes move but are not pushed.
  QSet<QString> foreignAccountIds{};
  QString sourceBandId{};
  QString targetBandId{};
  // Stamped on the tombstones ("local-user" before sign-in).
  QString actingUserId{};
};

// The arguments of rehomeBandLibrary.
struct BandRehome {
  // The account being let go: its notes become "local-user"'s.
  std::optional<QString> forgottenAccountId{};
  // The band code of the new band ("LOCAL1" for a local-only band).
  QString bandCode{};
  QString sourceBandId{};
  QString actingUserId{};
};

// The one way screens and services reach stored data: the repositories and
// stores of the library database, transactions over all of them, and the
// operations that handle a band's library as one unit. Only start-up and
// exit, the library snapshot service and the artwork sync hold the
// database itself.
//
// UI thread. Members live as long as the aggregate and are never replaced.
// Each band-wide operation is one transaction of its own (a savepoint when
// the aggregate is bound to a running one): watched queries see nothing or
// the whole change, and a failure rolls all of it back and reaches the
// caller unchanged. Nothing is retried.
class Repositories {
 public:
  virtual ~Repositories() = default;

  virtual AppDatabase& database() const = 0;
  virtual const PdfChartStore& pdfChartStore() const = 0;
  virtual const SongArtStore& songArtStore() const = 0;
  virtual const BandRepository& bands() const = 0;
  virtual const MembershipRepository& memberships() const = 0;
  virtual const SongRepository& songs() const = 0;
  virtual const SetlistRepository& setlists() const = 0;
  virtual const NoteRepository& notes() const = 0;
  virtual const LocalAudioRepository& localAudio() const = 0;
  // Another pdf_charts repository than the one inside pdfChartStore.
  virtual const DriftPdfChartRepository& pdfCharts() const = 0;
  // The database's one artwork repository, also inside songArtStore.
  virtual DriftSongArtRepository& songArt() const = 0;
  virtual const OEmbedCacheRepository& oembedCache() const = 0;
  virtual const DriftSettingsRepository& settings() const = 0;
  virtual DriftSongSyncStore& songSync() const = 0;
  virtual const DriftSetlistSyncStore& setlistSync() const = 0;
  virtual const DriftNoteSyncStore& noteSync() const = 0;

  // Runs `action(const Repositories&)`, which returns a QCoro::Task<T>, in
  // one transaction and yields its result after the commit. The action gets
  // the aggregate bound to the transaction: every member sends its
  // statements through it, and operations that open a transaction of their
  // own run as savepoints inside it. A failure rolls everything back and is
  // rethrown unchanged; watched queries of the touched tables run again once,
  // after the commit. The action is copied and kept until it completes.
  template <class Action>
  auto runInTransaction(Action action) const -> std::invoke_result_t<Action&, const Repositories&>;

  // The ids of every band row, deleted ones included, in no order.
  virtual QCoro::Task<QStringList> allBandIds() const = 0;

  // Erases the band from the device: its songs with their PDF chart,
  // artwork and local audio rows, its setlists and notes, its memberships,
  // its row and its purge receipts. The songs' artwork tokens are renewed
  // first; files stay on disk for the orphan clean-up.
  virtual QCoro::Task<> purgeBandLocally(QString bandId) const = 0;
  // The same content purge, keeping the band row, memberships and settings.
  virtual QCoro::Task<> purgeBandContentLocally(QString bandId) const = 0;
  // Writes `to` wherever `from` is the updated-by of bands, memberships,
  // songs, setlists and notes, and the owner of notes; no stamp or flag
  // changes. Equal ids do nothing.
  virtual QCoro::Task<> migrateAttribution(QString from, QString to) const = 0;
  // Moves the source's songs, setlists (both but the skipped ones) and
  // notes into the target, marked to be pushed, then tombstones what is
  // left of the source. Throws NamedArgumentError on `targetBandId` with
  // "a band cannot be merged into itself" before any statement, and
  // StateError "merge target <id> no longer exists" for a missing or
  // deleted target, writing nothing.
  virtual QCoro::Task<BandMergeResult> mergeBandInto(BandMerge merge) const = 0;
  // Tombstones the band's live songs, setlists and notes, its memberships
  // and its row with one stamp and `actingUserId`, clearing their pending
  // flags: nothing of it is pushed.
  virtual QCoro::Task<> cascadeSoftDelete(QString bandId, QString actingUserId) const = 0;
  // Tombstones the band row and its memberships only.
  virtual QCoro::Task<> retireBandLocally(QString bandId, QString actingUserId) const = 0;
  // Moves the source's whole library into a new band under fresh ids, never
  // synced and pending, copies its PDF charts and artwork to the new ids,
  // tombstones the source and gives the new band. Old files are deleted
  // only after the commit; copies made before a failure stay for the orphan
  // clean-up. Throws StateError "re-home source <id> no longer exists"
  // when the source has no row.
  virtual QCoro::Task<Band> rehomeBandLibrary(BandRehome rehome) const = 0;

 protected:
  using BoundAction = std::function<QCoro::Task<>(const Repositories&)>;
  // Runs `action` in one transaction with the aggregate bound to it.
  virtual QCoro::Task<> runBoundTransaction(BoundAction action) const = 0;

 private:
  template <class T, class Action>
  static QCoro::Task<> deliverInto(Action action, std::shared_ptr<std::optional<T>> result, const Repositories& bound);
  template <class T, class Action>
  QCoro::Task<T> runTyped(Action action) const;
};

template <class T, class Action>
QCoro::Task<> Repositories::deliverInto(Action action, std::shared_ptr<std::optional<T>> result,
                                        const Repositories& bound) {
  result->emplace(co_await action(bound));
}

template <class T, class Action>
QCoro::Task<T> Repositories::runTyped(Action action) const {
  if constexpr (std::is_void_v<T>) {
    co_await runBoundTransaction(std::move(action));
  } else {
    auto result = std::make_shared<std::optional<T>>();
    auto running = runBoundTransaction([action = std::move(action), result](const Repositories& bound) {
      return deliverInto<T>(action, result, bound);
    });
    co_await running;
    co_return std::move(**result);
  }
}

template <class Action>
auto Repositories::runInTransaction(Action action) const -> std::invoke_result_t<Action&, const Repositories&> {
  using Result = typename std::invoke_result_t<Action&, const Repositories&>::value_type;
  return runTyped<Result>(std::move(action));
}

}  // namespace qv
