#pragma once

#include <qcoro/qcorogenerator.h>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

// One licence of a bundled component: the packages it covers and its text.
struct LicenseEntry {
  QStringList packages;
  QString text;
};

// Reads one asset (for instance "assets/fonts/OFL.txt") as text; throws when
// it cannot.
using AssetReader = std::function<QString(const QString& assetName)>;

// The process-wide registry of licence texts that the About tab lists.
// Sources are added once at launch; reading is lazy: each entry is read only
// when the reader asks for it, so a reader that stops early reads no more.
//
// Thread: the UI thread.
class LicenseRegistry {
 public:
  // Yields the entries of one source, one after another.
  using Source = std::function<QCoro::Generator<LicenseEntry>()>;

  static LicenseRegistry& instance();

  void addSource(Source source);
  // Every source's entries, in the order the sources were added.
  QCoro::Generator<LicenseEntry> licenses() const;

  // Tests only.
  void clearForTesting();

 private:
  std::vector<Source> sources_;
};

// The asset names of the bundled font licences, in their order.
QStringList bundledFontLicenseAssets();

// Adds the bundled font licences to the registry, read through `read`
// (the application's resources unless a test gives another).
void registerBundledFontLicense(AssetReader read = {});

}  // namespace qv
