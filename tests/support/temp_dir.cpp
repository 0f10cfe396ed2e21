/*
 * Makes a uniquely named temporary folder and resolves and writes files below it, throwing where
 * the folder or a file cannot be made.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace qv::test {

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/qvtest-XXXXXX")), path_(dir_.path()) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::file(const QString& name) const { return path_ + u'/' + name; }

QString TempDir::write(const QString& name, const QByteArray& content) const {
  const QString p = file(name);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  // A short write counts as a failure too; Truncate drops whatever an earlier write left under
  // this name.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
    throw std::runtime_error("cannot write " + p.toStdString());
  }
  return p;
}

}  // namespace qv::test
