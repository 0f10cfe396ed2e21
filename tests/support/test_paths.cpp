/*
 * Derives both folders from the running program's own file, so the working directory has no
 * influence.
 */
#include "support/test_paths.h"

#include <QDir>
#include <QFileInfo>

namespace qv::test {

QString testBinDir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

QString testSourceDir() { return QDir::cleanPath(testBinDir() + QStringLiteral("/" QV_TEST_SOURCE_FROM_BIN)); }

}  // namespace qv::test
