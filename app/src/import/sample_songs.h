#pragma once

#include "import/sample_assets.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

namespace qv {

class Repositories;

// The six sample charts with their pictures, in the order of the sample
// setlist.
const QList<ChartAsset>& sampleChartAssets();

// What re-adding the samples did.
struct SampleSongsResult {
  // Sample songs created or restored from the trash.
  int added = 0;
};

// Puts the six sample songs back into the band: a sample whose chart title
// (exact, case-sensitive) no live or deleted song of the band has is
// created with its picture; one found in the band's trash is restored,
// artwork untouched (a deleted song wins a title a live one shares); a live
// one is left alone. Failures reach the caller; what was done before stays.
// UI thread; the repositories must outlive the task.
QCoro::Task<SampleSongsResult> ensureSongsFromChartAssets(QString bandId, const Repositories& repositories,
                                                          QString userId, AssetLoader assets = resourceAssetLoader());

// Gives the sample picture to every live song of every band that has a
// sample chart's title (read as chord-over-lyrics), the tag "Sample" and no
// artwork; yields how many got one. Failures reach the caller; pictures
// attached before stay. UI thread; the repositories must outlive the task.
QCoro::Task<int> backfillSampleSongArt(const Repositories& repositories, AssetLoader assets = resourceAssetLoader());

}  // namespace qv
