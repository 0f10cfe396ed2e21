/*
 * Lists licence texts through a chain of generators. Registration stores a function that makes a
 * generator for the bundled fonts; the registry walks its sources in turn and passes on one entry
 * at a time, so an asset is read just before its entry is yielded. A missing asset therefore
 * throws while the list is being read, not at registration.
 */
#include "main/startup/font_licenses.h"

#include "core/errors.h"
#include "core/process_state.h"

#include <QFile>

namespace qv {
namespace {

// The prefix selects Qt's resource system: "assets/fonts/OFL.txt" is opened as
// ":/assets/fonts/OFL.txt".
QString readResource(const QString& assetName) {
  QFile file(QStringLiteral(":/") + assetName);
  if (!file.open(QIODevice::ReadOnly)) throw StateError(QStringLiteral("The asset %1 is missing").arg(assetName));
  return QString::fromUtf8(file.readAll());
}

// The names here must match those of bundledFontLicenseAssets; an unknown name gives an entry with
// no packages.
QStringList packagesOf(const QString& assetName) {
  static const QList<std::pair<QString, QStringList>> packages = {
      {QStringLiteral("assets/fonts/OFL.txt"), {QStringLiteral("JetBrains Mono")}},
      {QStringLiteral("assets/fonts/AtkinsonHyperlegible-OFL.txt"), {QStringLiteral("Atkinson Hyperlegible")}},
      {QStringLiteral("assets/fonts/Bitter-OFL.txt"), {QStringLiteral("Bitter")}},
      {QStringLiteral("assets/fonts/NotoEmoji-OFL.txt"), {QStringLiteral("Noto Emoji")}},
      {QStringLiteral("assets/fonts/NotoSansSymbols-OFL.txt"), {QStringLiteral("Noto Sans Symbols")}},
      {QStringLiteral("assets/fonts/NotoMusic-OFL.txt"), {QStringLiteral("Noto Music")}},
  };
  for (const auto& [name, list] : packages) {
    if (name == assetName) return list;
  }
  return {};
}

// Locals, not braced temporaries, are yielded: docs/coroutines.md.
QCoro::Generator<LicenseEntry> fontLicenses(AssetReader read) {
  const QStringList assets = bundledFontLicenseAssets();
  for (const QString& asset : assets) {
    LicenseEntry entry;
    entry.packages = packagesOf(asset);
    entry.text = read(asset);
    co_yield entry;
  }
}

}  // namespace

LicenseRegistry& LicenseRegistry::instance() {
  static LicenseRegistry registry;
  return registry;
}

void LicenseRegistry::addSource(Source source) { sources_.push_back(std::move(source)); }

QCoro::Generator<LicenseEntry> LicenseRegistry::licenses() const {
  // Iterates over a copy, so a source added or cleared while the reader is between entries cannot
  // invalidate the loop.
  const std::vector<Source> sources = sources_;
  for (const Source& source : sources) {
    auto entries = source();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      LicenseEntry entry = *it;
      co_yield entry;
    }
  }
}

void LicenseRegistry::clearForTesting() { sources_.clear(); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kFontLicensesReset([] { LicenseRegistry::instance().clearForTesting(); });

QStringList bundledFontLicenseAssets() {
  QStringList assets = {QStringLiteral("assets/fonts/OFL.txt"),
                        QStringLiteral("assets/fonts/AtkinsonHyperlegible-OFL.txt"),
                        QStringLiteral("assets/fonts/Bitter-OFL.txt")};
  // Each name is expanded into a path, for example NotoMusic into
  // "assets/fonts/NotoMusic-OFL.txt".
  for (const char16_t* name : {u"NotoEmoji", u"NotoSansSymbols", u"NotoMusic"}) {
    assets << QStringLiteral("assets/fonts/") + QStringView(name).toString() + QStringLiteral("-OFL.txt");
  }
  return assets;
}

// Nothing checks for an earlier registration, so a second call would list the fonts twice.
void registerBundledFontLicense(AssetReader read) {
  if (!read) read = readResource;
  LicenseRegistry::instance().addSource([read] { return fontLicenses(read); });
}

}  // namespace qv
