// The program as the user starts it (the host and its module, offscreen):
// a first start and a start of the library it made load neither the cloud
// module, the audio module nor the web view module, nor what they stand on,
// by the time start-up runs and its first frame is shown.
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <thread>

using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The file names of the libraries that only the cloud, audio, web view and
// PDF modules need: gRPC, abseil, OpenSSL, Qt Multimedia, Qt WebEngine (with
// Chromium's NSS), Qt WebChannel, cairo with pixman, libqpdf with GnuTLS,
// and the modules themselves.
const QStringList kDeferredPrefixes{u"libgrpc"_s,
                                    u"libgpr"_s,
                                    u"libabsl_"_s,
                                    u"libssl"_s,
                                    u"libcrypto"_s,
                                    u"libQt6Multimedia"_s,
                                    u"libQt6WebEngine"_s,
                                    u"libQt6WebChannel"_s,
                                    u"libnss3"_s,
                                    u"libcairo"_s,
                                    u"libpixman"_s,
                                    u"libqpdf"_s,
                                    u"libgnutls"_s,
                                    u"libquorvella_cloud"_s,
                                    u"libquorvella_audio"_s,
                                    u"libquorvella_web"_s,
                                    u"libquorvella_pdf"_s};

// The deferred libraries mapped into process `pid`, by file name.
QStringList deferredLibrariesOf(pid_t pid) {
  QFile maps(u"/proc/%1/maps"_s.arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return {u"(no maps)"_s};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const qsizetype slash = line.indexOf('/');
    if (slash < 0) continue;
    const QString name = QFileInfo(QString::fromUtf8(line.mid(slash))).fileName();
    for (const QString& prefix : kDeferredPrefixes) {
      if (name.startsWith(prefix) && !found.contains(name)) found << name;
    }
  }
  return found;
}

TEST(StartupModules, AFirstStartAndAStartOfItsLibraryLoadNoCloudAudioWebViewOrPdfLibrary) {
  TempDir data;
  TempDir runtime;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  environment.insert(u"QUORVELLA_DATA_DIR"_s, data.path());
  environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
  const QString program = QCoreApplication::applicationDirPath() + u"/quorvella"_s;
  for (const char* start : {"a first start", "a start of the library the first made"}) {
    ChildProcess quorvella(program, {}, environment);
    quorvella.start();
    quorvella.waitForOutput(u"startup: running"_s, 60s);
    // The work scheduled after the first frame has run by then.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(deferredLibrariesOf(quorvella.pid()), QStringList{}) << start;
    EXPECT_EQ(quorvella.stop(), 0) << quorvella.standardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(data.file(u"quorvella.sqlite"_s))) << start;
  }
}

}  // namespace
