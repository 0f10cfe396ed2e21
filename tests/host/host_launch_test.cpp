// Starts the real host program on the offscreen platform: with the real
// module, with none, and with a probe module in a folder laid out like the
// install ("data/libapp.so" beside the executable).
#include "hand_over.h"
#include "instance_gate.h"
#include "instance_key.h"
#include "runtime_directory.h"

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcessEnvironment>
#include <QUrl>
#include <csignal>
#include <functional>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QString binDir() { return qv::test::testBinDir(); }

QStringList linesOf(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

// Gives the lines after their "probe: " mark, which is the seven characters that mid drops, so
// `start` is matched against what follows. An empty `start` gives every probe line. Where a test
// expects none from a process, that shows its module never got to run.
QStringList probeLines(test::ChildProcess& host, const QString& start) {
  QStringList found;
  for (const QString& line : linesOf(host.standardOutput())) {
    if (line.startsWith(u"probe: "_s + start)) found << line.mid(7);
  }
  return found;
}

// A copy of the host with `module` (or none) as data/libapp.so, its own data
// folder and runtime folder, on the offscreen platform.
class Install {
 public:
  explicit Install(const QString& module = QStringLiteral(QV_TEST_PROBE_MODULE)) {
    // EXPECT, because a constructor cannot return early the way ASSERT needs. A failed copy
    // therefore shows up again when the host does not start.
    EXPECT_TRUE(QFile::copy(binDir() + u"/quorvella"_s, host()));
    QFile::setPermissions(host(), QFile::permissions(host()) | QFileDevice::ExeOwner);
    QDir().mkpath(dir_.file(u"data"_s));
    // An empty name leaves data/ without a libapp.so, which is the install with a missing module.
    if (!module.isEmpty()) {
      EXPECT_TRUE(QFile::copy(module, dir_.file(u"data/libapp.so"_s)));
    }
    QDir().mkpath(runtime());
    // The test's own environment with three values replaced. The separate data and runtime folders
    // keep a host under test from finding an instance the user is running, or one from another
    // test.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env_.insert(u"QUORVELLA_DATA_DIR"_s, dataFolder());
    env_.insert(u"XDG_RUNTIME_DIR"_s, runtime());
  }

  QString host() const { return dir_.file(u"quorvella"_s); }
  QString dataFolder() const { return dir_.file(u"library"_s); }
  QString runtime() const { return dir_.file(u"run"_s); }
  QString file(const QString& name) const { return dir_.file(name); }
  // Handed out for changing. A process gets the environment as it is when start() is called, so a
  // later change reaches only the processes started after it.
  QProcessEnvironment& env() { return env_; }

  // The program file and the folders of the process lie in this object's temporary folder, so the
  // Install has to outlive what it starts.
  std::unique_ptr<test::ChildProcess> start(const QStringList& arguments = {}) {
    auto process = std::make_unique<test::ChildProcess>(host(), arguments, env_);
    process->start();
    return process;
  }

 private:
  test::TempDir dir_;
  QProcessEnvironment env_;
};

TEST(HostLaunch, LoadsTheModuleAndQuitsCleanlyWhenAsked) {
  ASSERT_FALSE(binDir().isEmpty());
  test::TempDir data;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  env.insert(u"QUORVELLA_DATA_DIR"_s, data.path());
  // The host is run from the build folder rather than from a copy, so it loads the real module
  // that lies beside it.
  test::ChildProcess host(binDir() + u"/quorvella"_s, {}, env);
  host.start();
  // Stopping is only a fair test of a clean end once the module has been loaded, so the test waits
  // for that line first.
  host.waitForOutput(u"host: application module loaded"_s, 60s);
  EXPECT_TRUE(host.isRunning());
  EXPECT_EQ(host.stop(30s), 0) << host.standardError().toStdString();
}

TEST(HostLaunch, MissingModuleOrEntryPointExitsWithOneAndOneLine) {
  // Without a module at first. The second half adds a libapp.so to the same install, so the two
  // runs differ in that one file.
  Install install(QString{});
  {
    auto host = install.start();
    EXPECT_EQ(host->waitForExit(60s), 1);
    const QStringList lines = linesOf(host->standardError());
    // ASSERT, since lines[0] below needs the line to exist.
    ASSERT_EQ(lines.size(), 1) << host->standardError().toStdString();
    EXPECT_TRUE(lines[0].contains(u"data/libapp.so is missing"_s)) << lines[0].toStdString();
  }
  // A library without the entry point: any shared object will do.
  ASSERT_TRUE(QFile::copy(u"/lib/x86_64-linux-gnu/libz.so.1"_s, install.file(u"data/libapp.so"_s)));
  auto host = install.start();
  EXPECT_EQ(host->waitForExit(60s), 1);
  const QStringList lines = linesOf(host->standardError());
  ASSERT_EQ(lines.size(), 1) << host->standardError().toStdString();
  EXPECT_TRUE(lines[0].contains(u"has no entry point quorvella_app_main"_s)) << lines[0].toStdString();
}

// Goes through a shell, because the arguments of ChildProcess are QStrings and cannot carry a byte
// that is not UTF-8. Here printf makes that byte. It reaches the module as an empty argument that
// still counts, so "a", the bad byte and "b" give argc=3. The last case passes 40,001 characters
// and expects the first 32,767, without the "y" at the end.
TEST(HostLaunch, TheModuleGetsTheArgumentsAsUtf8WithoutTheProgramName) {
  const QString longArgument(40000, u'x');
  struct Case {
    const char* name;
    QString shellArguments;  // appended to `exec "$0"`
    QStringList expected;    // each argument's UTF-8, hex
  };
  const Case cases[] = {
      {"none", u""_s, {}},
      {"in order",
       u" a 'ü b' x:y"_s,
       {u"61"_s, QString::fromLatin1(u"ü b"_s.toUtf8().toHex()), QString::fromLatin1(QByteArray("x:y").toHex())}},
      {"not UTF-8", u" a \"$(printf '\\377')\" b"_s, {u"61"_s, u""_s, u"62"_s}},
      {"too long", u" "_s + longArgument + u"y"_s, {QString::fromLatin1(QByteArray(32767, 'x').toHex())}},
  };
  for (const Case& c : cases) {
    Install install;
    // The shell takes the first word after the script as $0, which makes it the host's path. exec
    // then puts the host in the shell's place, so the exit code is the host's own.
    test::ChildProcess host(u"/bin/sh"_s, {u"-c"_s, u"exec \"$0\""_s + c.shellArguments, install.host()},
                            install.env());
    host.start();
    EXPECT_EQ(host.waitForExit(60s), 0) << c.name << host.standardError().toStdString();
    QStringList arguments;
    // "arg=" does not match the "argc=" line, whose fourth letter differs. The mid(4) drops "arg="
    // and leaves the hex.
    for (const QString& line : probeLines(host, u"arg="_s)) arguments << line.mid(4);
    EXPECT_EQ(probeLines(host, u"argc="_s), QStringList{u"argc="_s + QString::number(c.expected.size())}) << c.name;
    EXPECT_EQ(arguments, c.expected) << c.name;
  }
}

TEST(HostLaunch, TheWindowStaysHiddenUntilContentAndEndsOnTheGrantedClose) {
  struct Case {
    const char* name;
    const char* maximize;
    const char* scale;
    QString shown;
  };
  const Case cases[] = {
      {"normal", "0", "1", u"after-content visible=1 maximized=0 minimized=0 geometry=10,10,1280x720 dpr=1 "_s},
      {"scaled", "0", "1.5", u"after-content visible=1 maximized=0 minimized=0 geometry=10,10,1280x720 dpr=1.5 "_s},
      {"maximised while hidden", "1", "1", u"after-content visible=1 maximized=1 "_s},
  };
  for (const Case& c : cases) {
    Install install;
    // Both settings are given in every case, so values in the environment of whoever runs the
    // tests have no effect.
    install.env().insert(u"QV_PROBE_MAXIMIZE"_s, QString::fromLatin1(c.maximize));
    install.env().insert(u"QT_SCALE_FACTOR"_s, QString::fromLatin1(c.scale));
    auto host = install.start();
    // 0 although the probe's thread still runs.
    EXPECT_EQ(host->waitForExit(60s), 0) << c.name << host->standardError().toStdString();
    const QStringList entry = probeLines(*host, u"entry "_s);
    ASSERT_EQ(entry.size(), 1) << c.name << host->standardOutput().toStdString();
    // The same for all three cases: even the window that is to be maximised starts out hidden and
    // at its normal size. The scale comes after the part compared here.
    EXPECT_TRUE(entry[0].startsWith(u"entry visible=0 maximized=0 minimized=0 geometry=10,10,1280x720 "_s))
        << entry[0].toStdString();
    EXPECT_TRUE(entry[0].endsWith(u" title=Quorvella"_s)) << entry[0].toStdString();
    const QStringList before = probeLines(*host, u"before-content "_s);
    ASSERT_EQ(before.size(), 1) << c.name;
    EXPECT_TRUE(before[0].startsWith(u"before-content visible=0 "_s)) << before[0].toStdString();
    const QStringList after = probeLines(*host, u"after-content "_s);
    ASSERT_EQ(after.size(), 1) << c.name;
    EXPECT_TRUE(after[0].startsWith(c.shown)) << c.name << ": " << after[0].toStdString();
    // Written unflushed just before the end; no static destructor after it.
    const QStringList all = probeLines(*host, u""_s);
    // sliced with a negative position is undefined, so the test stops here if there are fewer than
    // two lines.
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all.sliced(all.size() - 2), (QStringList{u"hidden and still running"_s, u"closing"_s})) << c.name;
    EXPECT_FALSE(host->standardOutput().contains(u"static destructor ran"_s)) << c.name;
  }
}

// The comparisons are with whole lists, so each line must be there exactly once. A handler that
// was set twice, or an entry that ran twice, would show as well.
TEST(HostLaunch, TheVaultChannelDesktopEntryAndIconAreThereBeforeTheEntryRuns) {
  Install install;
  auto host = install.start();
  EXPECT_EQ(host->waitForExit(60s), 0);
  // Answered by the channel's handler (an unknown method), not "missing-handler".
  EXPECT_EQ(probeLines(*host, u"vault="_s), QStringList{u"vault=not-implemented"_s});
  EXPECT_EQ(probeLines(*host, u"desktop="_s), QStringList{u"desktop=app.quorvella.Quorvella icon=sized"_s});
}

TEST(HostLaunch, ASecondStartHandsItsLinkToTheFirstAndEnds) {
  Install install;
  install.env().insert(u"QV_PROBE_MODE"_s, u"link"_s);
  auto first = install.start();
  // The second start may only come once the first is waiting. Earlier it might find no one to hand
  // its link to and become the running instance itself.
  first->waitForOutput(u"probe: waiting visible=1 maximized=1 minimized=1"_s, 60s);

  // Started from a launcher, with the desktop's activation token.
  install.env().insert(u"XDG_ACTIVATION_TOKEN"_s, u"launcher-77_TIME42"_s);
  auto second = install.start({u"abc:def"_s});
  EXPECT_EQ(second->waitForExit(60s), 0) << second->standardError().toStdString();
  // No probe lines means that the second process never ran the module and only passed the link on.
  EXPECT_TRUE(probeLines(*second, u""_s).isEmpty()) << second->standardOutput().toStdString();

  // The first ends by itself once it has the link, so its output is complete when it is read
  // below.
  EXPECT_EQ(first->waitForExit(60s), 0) << first->standardError().toStdString();
  EXPECT_EQ(probeLines(*first, u"link="_s), QStringList{u"link=abc:def"_s});
  EXPECT_TRUE(first->standardError().contains(u"host: brought forward with the activation token launcher-77_TIME42"_s))
      << first->standardError().toStdString();
  const QStringList after = probeLines(*first, u"after-link "_s);
  ASSERT_EQ(after.size(), 1) << first->standardOutput().toStdString();
  // Out of the minimised state, still maximised.
  EXPECT_TRUE(after[0].startsWith(u"after-link visible=1 maximized=1 minimized=0 "_s)) << after[0].toStdString();
}

// The encoded form, in which the space of "a b.cho" is written %20. A comparison with plain paths
// would miss a module that gets them unescaped.
QString fileUriOf(const QString& path) { return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()); }

// The folders are made but none of the named files is, so the host has to pass paths on without
// opening them. Every start in the first two blocks ends before the next begins, otherwise the
// next one would be handed over instead of running its own module.
TEST(HostLaunch, OpenedFilesReachTheModuleAtFirstStartAndThroughTheHandOverInOrder) {
  Install install;
  const QString charts = install.file(u"charts"_s);
  QDir().mkpath(charts + u"/sub"_s);
  // First start: the arguments, made absolute, as file URIs in their order.
  {
    // b.cho comes before "a b.cho" on purpose: a host that sorted its files would turn them round.
    auto first = install.start({charts + u"/b.cho"_s, charts + u"/a b.cho"_s});
    EXPECT_EQ(first->waitForExit(60s), 0) << first->standardError().toStdString();
    EXPECT_EQ(probeLines(*first, u"opened="_s), (QStringList{u"opened="_s + fileUriOf(charts + u"/b.cho"_s),
                                                             u"opened="_s + fileUriOf(charts + u"/a b.cho"_s)}));
  }
  // One link is no file.
  {
    auto linked = install.start({u"quorvella:join"_s});
    EXPECT_EQ(linked->waitForExit(60s), 0);
    EXPECT_TRUE(probeLines(*linked, u"opened="_s).isEmpty());
  }

  // Second start, from another folder, with relative paths.
  install.env().insert(u"QV_PROBE_MODE"_s, u"link"_s);
  auto running = install.start();
  running->waitForOutput(u"probe: waiting visible=1"_s, 60s);
  // The shell changes into the charts folder first, with the host as $0 and the folder as $1. The
  // relative names must be resolved there, by the second process, since the running one has
  // another working folder.
  test::ChildProcess second(
      u"/bin/sh"_s, {u"-c"_s, u"cd \"$1\" && exec \"$0\" one.cho 'two 2.cho' sub/three.pdf"_s, install.host(), charts},
      install.env());
  second.start();
  EXPECT_EQ(second.waitForExit(60s), 0) << second.standardError().toStdString();
  EXPECT_TRUE(probeLines(second, u""_s).isEmpty()) << second.standardOutput().toStdString();
  EXPECT_EQ(running->waitForExit(60s), 0) << running->standardError().toStdString();
  EXPECT_EQ(probeLines(*running, u"files="_s), (QStringList{u"files="_s + fileUriOf(charts + u"/one.cho"_s),
                                                            u"files="_s + fileUriOf(charts + u"/two 2.cho"_s),
                                                            u"files="_s + fileUriOf(charts + u"/sub/three.pdf"_s)}));
  EXPECT_EQ(probeLines(*running, u"after-files visible=1"_s).size(), 1) << running->standardOutput().toStdString();
}

// Ten paths of about 30,000 characters make a frame of some 300,000 bytes. Each one stays below
// the 32,767 characters at which a single argument is cut, so it is their sum that is too large.
// Nothing may arrive, not even the paths that would have fitted.
TEST(HostLaunch, AFilesFrameOverItsCapHandsNothingOver) {
  Install install;
  install.env().insert(u"QV_PROBE_MODE"_s, u"link"_s);
  auto running = install.start();
  running->waitForOutput(u"probe: waiting visible=1"_s, 60s);
  QStringList huge;
  // Each path repeats a letter of its own, from a to j, so no two are equal.
  for (int i = 0; i < 10; ++i) huge << u"/"_s + QString(30000, QChar(u'a' + i));
  auto second = install.start(huge);
  EXPECT_EQ(second->waitForExit(60s), 0);
  EXPECT_TRUE(second->standardError().contains(QStringView(host::kNotRespondingText).toString()))
      << second->standardError().toStdString();
  // Stopped first, so that its output is final when the test looks for files that must not be
  // there.
  running->stop();
  EXPECT_TRUE(probeLines(*running, u"files="_s).isEmpty());
}

// The test process itself plays the running instance. It finds the folder and the key with the
// host's own functions, because the second start must arrive at the same lock and the same socket.
TEST(HostLaunch, AFrozenInstanceGetsTheWarningAndTheSecondStartEndsWithZero) {
  Install install;
  const auto folder = host::privateRuntimeDirectory(install.runtime(), QDir::tempPath());
  ASSERT_TRUE(folder);
  // Holds the lock like a running instance, and accepts without ever answering.
  host::InstanceGate gate(host::instanceKeyFor(install.dataFolder(), QDir::currentPath()), *folder);
  // If the claim failed, the second start could become the first instance, and the rest would say
  // nothing about a frozen one.
  ASSERT_EQ(gate.claim(), host::InstanceGate::Claim::Claimed);
  QLocalServer frozen;
  ASSERT_TRUE(frozen.listen(gate.serverPath()));

  QElapsedTimer clock;
  clock.start();
  auto second = install.start({u"abc:def"_s});
  EXPECT_EQ(second->waitForExit(60s), 0);
  // A lower bound only: the second start must have given the other instance about two seconds to
  // answer before it warns. A warning that came at once would also hit an instance that is merely
  // slow.
  EXPECT_GE(clock.elapsed(), 1900);
  const QString error = second->standardError();
  EXPECT_TRUE(error.contains(QStringView(host::kNotRespondingText).toString())) << error.toStdString();
  EXPECT_TRUE(probeLines(*second, u""_s).isEmpty());
}

// The real module under the host, in the probe's "screen" mode: the window
// is closed as the user would once `closeOn` shows.
class RealModule : public Install {
 public:
  // Tests pass a word that is no screen's name, "never", for a window that is to stay open until
  // the process is stopped or killed.
  explicit RealModule(const QString& closeOn) {
    env().insert(u"QV_PROBE_MODE"_s, u"screen"_s);
    env().insert(u"QV_PROBE_CLOSE_ON"_s, closeOn);
  }
  // The names of the files in the runtime folder (the lock and the socket).
  QStringList runtimeFiles() const {
    // Qt lists a socket only when System is asked for, and a name beginning with a dot only with
    // Hidden. Without them a leftover could go unseen.
    return QDir(runtime() + u"/quorvella"_s).entryList(QDir::Files | QDir::System | QDir::Hidden);
  }
};

// A file that cannot be examined gives 0, which none of the expected modes equals, so a missing
// file fails the check. The mask drops the file type and keeps the permission bits together with
// set-id and sticky.
mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Each case arranges its trouble once and then starts the host twice on the same folders. The
// second start must show its own screen, which it could not do if the first had left a process or
// a lock behind that still answered for it.
TEST(HostLaunch, ClosingAStartupScreenEndsTheProcessAndTheNextStartShowsItsOwn) {
  struct Case {
    const char* name;
    QString screen;
    std::function<void(RealModule&)> arrange;
    bool notice = false;
  };
  // Lives outside the lambda that fills it, because the lock has to be held through both starts of
  // its case. It is declared before the table, as a lambda there refers to it.
  std::unique_ptr<test::ChildProcess> holder;
  const Case cases[] = {
      {"corrupt library", u"StartupFailureApp"_s,
       [](RealModule& install) {
         QDir().mkpath(install.dataFolder());
         QFile file(install.dataFolder() + u"/quorvella.sqlite"_s);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         // A SQLite database begins with a fixed header, which a file of 4096 letters x does not
         // have.
         file.write(QByteArray(4096, 'x'));
       }},
      {"data folder cannot be made", u"StartupFailureApp"_s,
       [](RealModule& install) {
         // An ordinary file stands where a folder is needed, so blocker/library cannot be made.
         // Unlike a folder without write permission, this also stops a test run as root.
         QFile blocker(install.file(u"blocker"_s));
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         install.env().insert(u"QUORVELLA_DATA_DIR"_s, install.file(u"blocker/library"_s));
       }},
      {"library held elsewhere", u"AlreadyOpenApp"_s,
       [&holder](RealModule& install) {
         // The tool is given a path inside the data folder, which no host has made yet at this
         // point.
         QDir().mkpath(install.dataFolder());
         holder = std::make_unique<test::ChildProcess>(
             binDir() + u"/qv_db_lock_tool"_s, QStringList{u"hold"_s, install.dataFolder() + u"/quorvella.sqlite"_s});
         holder->start();
         // The host must not start before the lock is held, or it could open the library first and
         // show the application.
         holder->waitForOutput(u"locked"_s);
       }},
      {"drive that cannot be locked", u"QuorvellaApp"_s,
       [](RealModule& install) { install.env().insert(u"QV_PROBE_UNLOCKABLE"_s, u"1"_s); }, true},
      {"application", u"QuorvellaApp"_s, [](RealModule&) {}},
  };
  for (const Case& c : cases) {
    RealModule install(c.screen);
    c.arrange(install);
    for (const char* start : {"first", "second"}) {
      auto host = install.start();
      // Comes after the screen line in the output, so that line can be looked for at once.
      host->waitForOutput(u"probe: closing"_s, 120s);
      const QString shown = u"probe: screen=%1 notice=%2"_s.arg(c.screen).arg(c.notice ? 1 : 0);
      EXPECT_TRUE(host->standardOutput().contains(shown)) << c.name << " " << start;
      // Within the database close limit of the exit.
      EXPECT_EQ(host->waitForExit(10s), 0) << c.name << " " << start << host->standardError().toStdString();
      // Both the lock file and the socket must be gone after a normal end. Only a killed instance
      // may leave them, as a later test shows.
      EXPECT_EQ(install.runtimeFiles(), QStringList{}) << c.name << " " << start;
    }
    // Ends the process that holds the library, so the cases after it do not run beside it.
    holder.reset();
  }
}

// The probe's "shown …" and "hidden" lines of the window up to the close.
QStringList windowStatesUntilClose(test::ChildProcess& host) {
  QStringList states;
  for (const QString& line : probeLines(host, u""_s)) {
    // What happens to the window after this line belongs to closing it and would count as an extra
    // change of state.
    if (line == u"closing"_s) break;
    if (line.startsWith(u"shown "_s) || line == u"hidden"_s) states << line;
  }
  return states;
}

// The saved bounds, 40,30 and 600x400, fit on the 800 x 600 screen and so must come back exactly.
// The maximised cases compare no geometry, only the state. An empty `preferences` writes no file
// at all, which is how a first start finds the folder.
TEST(HostLaunch, TheRealModuleShowsItsWindowOnceFramelessInTheRestoredPlacement) {
  struct Case {
    const char* name;
    QByteArray preferences;  // shared_preferences.json, or empty for none
    QString shown;
  };
  // The offscreen screen is 800 x 600: small enough that the computed
  // placement is the whole screen, maximised.
  const Case cases[] = {
      {"saved normal",
       R"({"qv.window_bounds_x":40.0,"qv.window_bounds_y":30.0,"qv.window_bounds_width":600.0,)"
       R"("qv.window_bounds_height":400.0,"qv.window_was_maximized":false})",
       u"shown frameless=1 maximized=0 geometry=40,30,600x400"_s},
      {"saved maximised",
       R"({"qv.window_bounds_x":40.0,"qv.window_bounds_y":30.0,"qv.window_bounds_width":600.0,)"
       R"("qv.window_bounds_height":400.0,"qv.window_was_maximized":true})",
       u"shown frameless=1 maximized=1 "_s},
      {"nothing saved", {}, u"shown frameless=1 maximized=1 "_s},
  };
  for (const Case& c : cases) {
    RealModule install(u"QuorvellaApp"_s);
    if (!c.preferences.isEmpty()) {
      QDir().mkpath(install.dataFolder());
      QFile file(install.dataFolder() + u"/shared_preferences.json"_s);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.preferences);
    }
    auto host = install.start();
    host->waitForOutput(u"probe: closing"_s, 120s);
    EXPECT_EQ(host->waitForExit(10s), 0) << c.name << host->standardError().toStdString();
    // One show, already frameless and placed; never hidden and shown again.
    const QStringList states = windowStatesUntilClose(*host);
    // More than one state means that the window was shown and then changed or hidden, which a user
    // would see as a flicker.
    ASSERT_EQ(states.size(), 1) << c.name << " " << states.join(u" | "_s).toStdString();
    EXPECT_TRUE(states[0].startsWith(c.shown)) << c.name << " " << states[0].toStdString();
  }
}

TEST(HostLaunch, AKilledInstanceLeavesItsPairAndTheNextStartTakesItOver) {
  RealModule install(u"QuorvellaApp"_s);
  // Replaces the name given to the constructor, so the window stays open and the process is still
  // alive when it is killed.
  install.env().insert(u"QV_PROBE_CLOSE_ON"_s, u"never"_s);
  auto killed = install.start();
  killed->waitForOutput(u"probe: screen=QuorvellaApp"_s, 120s);
  // SIGKILL cannot be caught, so the host gets no chance to remove its files.
  ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
  // A death by signal is given as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(killed->waitForExit(10s), 128 + SIGKILL);
  // The lock file and the socket. This also proves that the next start really met leftovers.
  EXPECT_EQ(install.runtimeFiles().size(), 2) << install.runtimeFiles().join(u' ').toStdString();

  // The next host closes normally, so the empty folder at the end shows that it took the old pair
  // over and removed it as its own.
  install.env().insert(u"QV_PROBE_CLOSE_ON"_s, u"QuorvellaApp"_s);
  auto next = install.start();
  next->waitForOutput(u"probe: closing"_s, 120s);
  EXPECT_EQ(next->waitForExit(10s), 0) << next->standardError().toStdString();
  EXPECT_EQ(install.runtimeFiles(), QStringList{});
}

// With a umask of 000 nothing is taken away from the mode a program asks for, so 0700 and 0600 can
// only come from the host setting them. The second round starts with everything open to all and
// checks that existing files are narrowed too.
TEST(HostLaunch, TheDataFolderIsPrivateAfterAFirstStartWhateverTheUmask) {
  const QStringList files = {u"quorvella.sqlite"_s, u"quorvella.sqlite-journal"_s, u"shared_preferences.json"_s};
  for (const bool existing : {false, true}) {
    RealModule install(u"never"_s);
    if (existing) {
      // Left open to everyone by another program or an older version.
      QDir().mkpath(install.dataFolder());
      for (const QString& name : files) {
        QFile file(install.dataFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The preferences need valid JSON. The other two may stay empty, as SQLite takes an empty
        // file for a new database.
        if (name.endsWith(u".json"_s)) file.write("{}");
        file.close();
        ::chmod(QFile::encodeName(file.fileName()).constData(), 0666);
      }
      ::chmod(QFile::encodeName(install.dataFolder()).constData(), 0777);
    }
    // exec keeps the umask and the process id, so the stop at the end reaches the host and not a
    // shell around it.
    test::ChildProcess host(u"/bin/sh"_s, {u"-c"_s, u"umask 000; exec \"$0\""_s, install.host()}, install.env());
    host.start();
    host.waitForOutput(u"probe: screen=QuorvellaApp"_s, 120s);
    // Checked while the host is still running, since closing the database could change which of
    // its files are there.
    EXPECT_EQ(modeOf(install.dataFolder()), 0700u) << existing;
    // A first start writes no preferences yet; a file left there is narrowed.
    for (const QString& name : files) {
      if (!existing && name.endsWith(u".json"_s)) continue;
      EXPECT_EQ(modeOf(install.dataFolder() + u'/' + name), 0600u) << existing << " " << name.toStdString();
    }
    EXPECT_EQ(host.stop(30s), 0) << host.standardError().toStdString();
  }
}

}  // namespace
