#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace qv {

class SongArtStore;

// The stored artwork of a song as the views see it: its byte size and the
// time it was last written. A changed file at the same path has another
// version.
struct SongArtVersion {
  qint64 byteSize = 0;
  QDateTime updatedAt;
  friend bool operator==(const SongArtVersion&, const SongArtVersion&) = default;
};

// The current version of one song's stored artwork, none while it has none;
// emits changed() whenever the value changes. UI thread.
class SongArtVersionNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<SongArtVersion>& value() const { return value_; }
  void setValue(std::optional<SongArtVersion> value) {
    if (value == value_) return;
    value_ = std::move(value);
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  std::optional<SongArtVersion> value_;
};

// The stored artwork of the library for its views: a version notifier per
// song and the store that names the files. UI thread.
class SongArtService {
 public:
  virtual ~SongArtService() = default;
  // The notifier of `songId`, kept by the service for as long as it lives.
  virtual SongArtVersionNotifier& versionFor(const QString& songId) = 0;
  virtual SongArtStore& store() = 0;
};

}  // namespace qv
