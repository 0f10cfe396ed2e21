#pragma once

#include <QString>
#include <optional>

namespace qv {

// The sign-in method the signed-in account used last.
struct LastSignInProvider {
  QString providerId;
  QString uid;
  friend bool operator==(const LastSignInProvider&, const LastSignInProvider&) = default;
};

// The file "last_sign_in_provider.json" of the data directory: one JSON
// object {"uid": …, "providerId": …}. Written after every completed sign-in,
// removed at sign-out, read once at start. Its problems are logged and
// swallowed: a damaged file reads as none, a failed write keeps the old file.
// The file is a few dozen bytes; calls are synchronous. Any thread, one at a
// time.
class LastSignInProviderStore {
 public:
  explicit LastSignInProviderStore(QString path) : path_(std::move(path)) {}
  static LastSignInProviderStore inDataDirectory(const QString& dataDirectory);

  const QString& path() const { return path_; }
  // The pair when "uid" is a non-empty text and "providerId" a text; none
  // otherwise. Logs "Ignoring unreadable last-sign-in-provider file: " + the
  // error for a file that is no such object.
  std::optional<LastSignInProvider> read() const;
  // Writes path + ".tmp", flushed to disk, then renames it over the file.
  // Logs "Could not persist last sign-in provider: " + the error on failure.
  void write(const QString& uid, const QString& providerId) const;
  // Logs "Could not clear last sign-in provider: " + the error on failure.
  void clear() const;

 private:
  QString path_;
};

}  // namespace qv
