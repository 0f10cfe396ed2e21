#include "core/file_system.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace qv {

void createFolder(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
  if (error) {
    throw FileSystemError(QStringLiteral("Could not create the folder %1: %2")
                              .arg(path, QString::fromLocal8Bit(error.message().c_str())));
  }
}

QString joinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty() || folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace qv
