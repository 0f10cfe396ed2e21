#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// What Band::copyWith may replace; a field left out is kept. All plain, so
// logoRev cannot be cleared this way.
struct BandChanges {
  std::optional<QString> name{};
  std::optional<QString> bandCode{};
  std::optional<qint64> logoRev{};
  std::optional<QDateTime> updatedAt{};
  std::optional<QString> updatedBy{};
};

// A band. Treated as immutable; no equality.
struct Band {
  QString id{};
  QString name{};
  // "LOCAL1" marks a local-only band that never syncs.
  QString bandCode{};
  QDateTime createdAt{};
  QDateTime updatedAt{};
  QString updatedBy{};
  bool deleted = false;
  // Logo revision published in the cloud; absent when none is known.
  std::optional<qint64> logoRev{};
  // The logo on this device: 0 none, a positive revision for a local file,
  // -1 for a removal made here and not yet confirmed.
  qint64 localLogoRev = 0;

  // A new record with `changes` applied; id, creation, deleted and the local
  // logo state are kept.
  Band copyWith(const BandChanges& changes = {}) const;

  friend bool operator==(const Band&, const Band&) = default;
};

// The band code of a device-local band that never syncs.
inline constexpr char16_t kLocalOnlyBandCode[] = u"LOCAL1";

// Whether the band is kept in the cloud (its sync eligibility): true unless
// its code is exactly "LOCAL1". Synced bands have capacity limits and a
// cloud trash.
inline bool isServerBacked(const Band& band) { return band.bandCode != QStringView(kLocalOnlyBandCode); }

}  // namespace qv
