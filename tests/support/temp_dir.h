#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qv::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  const QString& path() const { return path_; }
  // path() + "/" + name
  QString file(const QString& name) const;
  // Writes `content` (UTF-8) to file(name), creating folders on the way.
  QString write(const QString& name, const QByteArray& content) const;

 private:
  QTemporaryDir dir_;
  QString path_;
};

}  // namespace qv::test
