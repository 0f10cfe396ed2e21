/*
 * Derives from the data folder's location the name under which starts sharing that folder find
 * each other. The environment and the executable's place are gathered into DataFolderInputs, one
 * folder is chosen from them, its path is normalised as text and the result is hashed. Changing
 * any of these steps changes the key, and a start with another key does not see the running
 * instance.
 */
#include "instance_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdint>

namespace qv::host {

DataFolderInputs currentDataFolderInputs() {
  DataFolderInputs inputs;
  inputs.dataDirVariable = qEnvironmentVariable("QUORVELLA_DATA_DIR");
  // Follows the link to the real executable, then drops the file name.
  inputs.executableFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!generic.isEmpty()) inputs.perUserFolder = generic + QStringLiteral("/Quorvella/Quorvella");
  return inputs;
}

QString hostDataFolder(const DataFolderInputs& inputs) {
  if (!inputs.dataDirVariable.isEmpty()) return inputs.dataDirVariable;
  if (!inputs.executableFolder.isEmpty() &&
      QFileInfo(inputs.executableFolder + QStringLiteral("/portable.txt")).isFile()) {
    return inputs.executableFolder + QStringLiteral("/qvdata");
  }
  return inputs.perUserFolder;
}

QString normalisedDataFolder(const QString& path, const QString& workingFolder) {
  if (path.isEmpty()) return path;
  // For example, "data/../lib/" in "/home/u" becomes "/home/u/lib". Symbolic links are not
  // resolved.
  const QString absolute = path.startsWith(u'/') ? path : workingFolder + u'/' + path;
  // cleanPath keeps a leading "//" as a network root; here it is just "/".
  QString cleaned = QDir::cleanPath(absolute);
  while (cleaned.startsWith(QStringLiteral("//"))) cleaned.remove(0, 1);
  return cleaned;
}

QString dataFolderHash(const QString& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const QChar unit : text) {
    // Mixes in a whole 16-bit unit at a time, not single bytes; the product wraps at 64 bits.
    hash ^= unit.unicode();
    hash *= 0x100000001b3ULL;
  }
  // Zero-padded to 16 digits, so the hash has a fixed length.
  return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString instanceKeyFor(const QString& dataFolder, const QString& workingFolder) {
  return QStringLiteral("Quorvella-") + dataFolderHash(normalisedDataFolder(dataFolder, workingFolder));
}

}  // namespace qv::host
