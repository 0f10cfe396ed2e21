#pragma once

#include "import/sample_assets.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <functional>

namespace qv {

class Repositories;

// The eight tour feature charts, then the six ChordPro lessons, each with
// its picture and fixed title.
const QList<ChartAsset>& tourChartAssets();

// The first-run bands and setlists by name, and the bundled logos.
inline constexpr QStringView kOwnBandName = u"My Band";
inline constexpr QStringView kTourBandName = u"Quorvella Tour";
inline constexpr QStringView kSampleBandName = u"Sample Band";
inline constexpr QStringView kSampleSetlistName = u"Sample Songs";
inline constexpr QStringView kTourFeaturesSetlistName = u"Quorvella Features";
inline constexpr QStringView kChordProTourSetlistName = u"ChordPro Tour";
inline constexpr QStringView kSampleBandLogo = u"assets/samples/art/sample_band_logo.png";
inline constexpr QStringView kTourBandLogo = u"assets/samples/tour/art/tour_band_logo.png";

// What the first-run seeding made.
struct FirstRunBands {
  Band sampleBand;
  // The songs the first-run view waits for in the sample band.
  int songCount = 6;
  // The deferred artwork and logo step: every picture and both logos at
  // once; never fails (each failed attachment is skipped). Run it once,
  // after the seeding completed; the repositories must outlive it.
  std::function<QCoro::Task<>()> attachArt;
};

// Seeds the first-run library: "My Band", "Quorvella Tour" and "Sample
// Band" (local-only, authored by `userId`), the six sample songs with
// "Sample Songs" in the sample band, the eight tour songs with "Quorvella
// Features" and the six lessons with "ChordPro Tour" in the tour band, all
// tagged "Sample". Every asset is loaded first, so a missing one fails
// before anything is written; the rows are one transaction, written all or
// not at all. UI thread; the repositories must outlive the task.
QCoro::Task<FirstRunBands> seedFirstRunBands(const Repositories& repositories, QString userId,
                                             AssetLoader assets = resourceAssetLoader());

// Gives the tour picture to every live song of every band whose title is a
// tour chart's title (read as chord-over-lyrics) or its fixed title, whose
// artist is exactly "Quorvella" and that carries the tag "Sample", unless
// its artwork was recorded under another file name (a picture the user
// chose); yields how many got one. Failures reach the caller. UI thread;
// the repositories must outlive the task.
QCoro::Task<int> backfillFirstRunTourArt(const Repositories& repositories, AssetLoader assets = resourceAssetLoader());

// Writes the bundled logo of every band named exactly "Sample Band" or
// "Quorvella Tour" whose local logo revision is exactly 1 and whose file of
// that revision is missing; the band row is not changed. Yields how many.
// Failures reach the caller. UI thread; the repositories must outlive the
// task.
QCoro::Task<int> backfillBundledBandLogos(const Repositories& repositories, AssetLoader assets = resourceAssetLoader());

}  // namespace qv
