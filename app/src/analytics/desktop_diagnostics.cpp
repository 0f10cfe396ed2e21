/*
 * Gathers errors and playback failures as entries without their messages, counts equal ones
 * together, and after a delay turns them into one report for the queue. The installed hooks feed
 * recordDesktopError, which like recordPlaybackFailure ends in recordDesktopDiagnostic; the first
 * entry starts the timer, whose callback buildReport hands the buffer to queueReport. All of this
 * shares one DiagnosticsRun, and nothing is recorded until the hooks are installed or after a
 * report was built. The reports switch is checked at recording, at building and once more before
 * queueing.
 */
#include "analytics/desktop_diagnostics.h"

#include "analytics/crash_reporting.h"
#include "analytics/desktop_reporting.h"
#include "analytics/desktop_telemetry.h"
#include "analytics/error_scrubbing.h"
#include "analytics/reports_preference.h"
#include "core/background_task.h"
#include "core/error_hooks.h"
#include "core/errors.h"
#include "core/log.h"

#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace qv {
namespace {

struct DiagnosticsRun {
  bool installed = false;
  // What the hooks chained, put back by the tests' reset.
  ViewErrorHandler previousView;
  // Kept besides the copies captured by the hooks, because those cannot be reached from outside.
  UncaughtErrorHandler previousUncaught;
  // Set when the entries are handed to queueReport, not when the report is queued: if that step
  // gives up, recording stays ended all the same.
  bool reportBuilt = false;
  // The preference's change count when the first entry went into an empty buffer. A different
  // count later means the entries were gathered under an earlier setting, and they are dropped.
  int notedCount = 0;
  std::unique_ptr<OneShotTimer> timer;
  DiagnosticsBuffer buffer;
};

DiagnosticsRun& run() {
  static DiagnosticsRun state;
  return state;
}

// Decides only whether initDesktopDiagnostics installs the hooks. Once they are in place,
// recording() looks at the switch alone and not at the environment.
bool gateOpen() {
  const DesktopReportingSetup& setup = desktopReporting();
  return setup.reports->value() && (setup.env == Env::Stg || setup.env == Env::Prod);
}

bool recording() {
  const DiagnosticsRun& state = run();
  return state.installed && !state.reportBuilt && desktopReporting().reports->value();
}

// Drops the timer handle after its own callback has returned.
void retireTimer() {
  // release() empties the handle at once, so a later entry can start a new timer, while the event
  // loop deletes the old one on a later turn.
  if (OneShotTimer* fired = run().timer.release()) QTimer::singleShot(0, [fired] { delete fired; });
}

QString backendName(PlaybackBackend backend) {
  switch (backend) {
    case PlaybackBackend::spotify: return QStringLiteral("spotify");
    case PlaybackBackend::youtubeDock: return QStringLiteral("youtubeDock");
    case PlaybackBackend::localAudio: return QStringLiteral("localAudio");
    case PlaybackBackend::metronome: break;
  }
  return QStringLiteral("metronome");
}

QCoro::Task<> queueReport(ValueList entries, int dropped, int notedCount) {
  const detail::ReportWorkScope working;
  try {
    QCoro::Task<ValueMap> contextLoad = desktopReportContext();
    ValueMap report = co_await std::move(contextLoad);
    const ReportsPreference& reports = *desktopReporting().reports;
    // Checked again because loading the context suspends this coroutine and the user can change
    // the switch meanwhile. The count catches a switch that is on again by now.
    if (!reports.value() || reports.changeCount() != notedCount) co_return;
    // Left out of the report when no sign-in state was ever told, instead of claiming signed out.
    if (const std::optional<bool> signedIn = crashReportingSignedIn()) {
      report.set(QStringLiteral("signedIn"), *signedIn);
    }
    report.set(QStringLiteral("dropped"), dropped);
    report.set(QStringLiteral("entries"), std::move(entries));
    QCoro::Task<> queueing = queueDesktopDiagnosticsReport(fitDiagnosticsReport(report));
    co_await std::move(queueing);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    debugLog(QStringLiteral("Desktop diagnostics report not built: ") + describeException(error));
    if (const QString stack = stackTextOf(error); !stack.isEmpty()) debugLog(stack);
  }
}

void buildReport() {
  try {
    DiagnosticsRun& state = run();
    retireTimer();
    const ReportsPreference& reports = *desktopReporting().reports;
    if (reports.value() && reports.changeCount() == state.notedCount && !state.buffer.isEmpty()) {
      ValueList entries = state.buffer.entries();
      // Read before the clear, which also sets the dropped count back to zero.
      const int dropped = state.buffer.dropped();
      state.buffer.clear();
      state.reportBuilt = true;
      runDetached(QStringLiteral("Desktop diagnostics report"),
                  queueReport(std::move(entries), dropped, state.notedCount));
    } else {
      // reportBuilt stays false and the timer handle is already empty, so the next entry begins a
      // new collection with its own change count and delay.
      state.buffer.clear();
    }
  } catch (...) {
    // Diagnostics never disturb the application.
  }
}

void recordSafely(const ViewErrorDetails& details) {
  // Applies to view errors only; the uncaught-error hook records without this filter.
  if (details.library == QStringView(kImageResourceServiceLibrary)) return;
  recordDesktopError(details.error, details.stack);
}

qsizetype utf8Size(const Value& value) { return writeJson(value).toUtf8().size(); }

}  // namespace

void DiagnosticsBuffer::add(const ValueMap& entry) {
  // The key is the entry's JSON before "count" is added, so equal entries meet under one key:
  // three equal errors give one entry with count 3.
  const QString key = writeJson(Value(entry));
  if (ValueMap* known = entries_.contains(key) ? &entries_[key] : nullptr) {
    const qint64 count = known->get(QStringLiteral("count"))->toInt();
    known->set(QStringLiteral("count"), std::min<qint64>(count + 1, kDiagnosticsCountCap));
  } else if (entries_.size() < kDiagnosticsMaxEntries) {
    ValueMap counted = entry;
    counted.set(QStringLiteral("count"), 1);
    entries_.set(key, std::move(counted));
  } else {
    // Reached only by an entry not yet known while the buffer is full; known ones are still
    // counted. Occurrences are counted, so the same new entry arriving twice adds two.
    dropped_ = std::min(dropped_ + 1, kDiagnosticsCountCap);
  }
}

ValueList DiagnosticsBuffer::entries() const {
  ValueList copies;
  for (const auto& [key, entry] : entries_) copies.emplace_back(entry);
  return copies;
}

void DiagnosticsBuffer::clear() {
  entries_ = {};
  dropped_ = 0;
}

QString diagnosticsTypeName(std::exception_ptr error) {
  static const QRegularExpression typePattern(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]{0,63}$"));
  // Template arguments go first, since they may hold a "::" of their own: "std::vector<qv::Song>"
  // becomes "std::vector" and then "vector". Cutting at the last "::" alone would leave "Song>",
  // which the pattern rejects.
  QString name = scrubbedParts(error).typeName.section(u'<', 0, 0);
  const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
  if (scope >= 0) name = name.mid(scope + 2);
  // A name of more than 64 characters, or with other characters in it, is replaced as a whole.
  return typePattern.match(name).hasMatch() ? name : QStringLiteral("Object");
}

std::optional<QString> cleanDiagnosticsCode(const std::optional<QString>& code) {
  static const QRegularExpression codePattern(QStringLiteral("^[A-Za-z0-9_.-]{1,48}$"));
  // An unfit code is dropped, not trimmed: "http-404" passes, "HTTP 404" gives none because of the
  // space.
  if (!code || !codePattern.match(*code).hasMatch()) return std::nullopt;
  return code;
}

QStringList appFrames(const QString& stack) {
  static const QRegularExpression framePattern(
      QStringLiteral("package:([a-z0-9_]{1,40})/([a-z0-9_/]{1,120})\\.cpp[: ](\\d{1,6})\\b"));
  QStringList frames;
  QRegularExpressionMatchIterator it = framePattern.globalMatch(stack);
  while (it.hasNext() && frames.size() < kDiagnosticsMaxFrames) {
    const QRegularExpressionMatch m = it.next();
    // Built anew from the three captures, so the text around a frame does not get in.
    // "package:qv/core/log.cpp 42" becomes "package:qv/core/log.cpp:42", and paths with capital
    // letters do not match.
    frames.append(QStringLiteral("package:%1/%2.cpp:%3").arg(m.captured(1), m.captured(2), m.captured(3)));
  }
  return frames;
}

// Takes the type, the code and the frames but not the message. Members without a usable value are
// left out, which also lets equal errors produce the same buffer key.
ValueMap errorEntry(std::exception_ptr error, const QString& stack) {
  ValueMap entry;
  entry.set(QStringLiteral("kind"), u"error");
  entry.set(QStringLiteral("type"), diagnosticsTypeName(error));
  if (const std::optional<QString> code = cleanDiagnosticsCode(scrubbedParts(error).code)) {
    entry.set(QStringLiteral("code"), *code);
  }
  const QStringList frames = appFrames(stack);
  if (!frames.isEmpty()) {
    ValueList list(frames.begin(), frames.end());
    entry.set(QStringLiteral("frames"), std::move(list));
  }
  return entry;
}

void initDesktopDiagnostics() {
  if (gateOpen() && !run().installed) installDesktopDiagnosticsHooks();
}

void installDesktopDiagnosticsHooks() {
  if (run().installed) return;
  run().installed = true;
  // Setting an empty handler is how the present one is obtained: the new hook has to capture it,
  // so it must be known before the hook is built.
  ViewErrorHandler previousView = setViewErrorHandler({});
  run().previousView = previousView;
  setViewErrorHandler([previousView](const ViewErrorDetails& details) {
    // The earlier handler runs first and its exception is held back, so that the error is recorded
    // before that exception goes on to the caller.
    std::exception_ptr previousFailure;
    if (previousView) {
      try {
        previousView(details);
      } catch (...) {
        previousFailure = std::current_exception();
      }
    }
    recordSafely(details);
    if (previousFailure) std::rethrow_exception(previousFailure);
  });
  UncaughtErrorHandler previousUncaught = setUncaughtErrorHandler({});
  run().previousUncaught = previousUncaught;
  setUncaughtErrorHandler([previousUncaught](std::exception_ptr error, const QString& stack) {
    // The answer is the earlier handler's alone. Recording does not make an error handled, and
    // without an earlier handler the result is false.
    bool handled = false;
    std::exception_ptr previousFailure;
    if (previousUncaught) {
      try {
        handled = previousUncaught(error, stack);
      } catch (...) {
        previousFailure = std::current_exception();
      }
    }
    recordDesktopError(error, stack);
    if (previousFailure) std::rethrow_exception(previousFailure);
    return handled;
  });
}

DiagnosticsState desktopDiagnosticsState() {
  if (!run().installed) return DiagnosticsState::notInstalled;
  return run().reportBuilt ? DiagnosticsState::reportBuilt : DiagnosticsState::recording;
}

void recordDesktopError(std::exception_ptr error, const QString& stack) {
  try {
    if (!recording()) return;
    recordDesktopDiagnostic(errorEntry(error, stack));
  } catch (...) {
    // Recording never disturbs the application.
  }
}

void recordDesktopDiagnostic(const ValueMap& entry) {
  try {
    if (!recording()) return;
    DiagnosticsRun& state = run();
    // Must come before the add, which makes the buffer non-empty.
    if (state.buffer.isEmpty()) state.notedCount = desktopReporting().reports->changeCount();
    state.buffer.add(entry);
    // Only the first entry starts the delay; later ones join it without pushing the report back.
    if (!state.timer) state.timer = desktopReporting().timers->start(kDiagnosticsReportDelay, buildReport);
  } catch (...) {
    // Recording never disturbs the application.
  }
}

void recordPlaybackFailure(PlaybackBackend backend, std::optional<QString> code, std::exception_ptr error) {
  try {
    if (!recording()) return;
    ValueMap entry;
    entry.set(QStringLiteral("kind"), u"playback");
    entry.set(QStringLiteral("backend"), backendName(backend));
    if (error) entry.set(QStringLiteral("type"), diagnosticsTypeName(error));
    // A given code takes precedence, even when the cleaning below then rejects it; the error's own
    // code is used only if none was given.
    if (!code && error) code = scrubbedParts(error).code;
    if (const std::optional<QString> usable = cleanDiagnosticsCode(code)) {
      entry.set(QStringLiteral("code"), *usable);
    }
    recordDesktopDiagnostic(entry);
  } catch (...) {
    // Recording never disturbs the application.
  }
}

// Shortens the report until its UTF-8 JSON fits kDiagnosticsReportMaxBytes, giving up stack frames
// before whole entries.
ValueMap fitDiagnosticsReport(const ValueMap& report) {
  struct Fitted {
    ValueMap entry;  // "frames" stays in its place among the keys
    ValueList frames;
    qsizetype bytes = 0;
    ValueMap whole() const {
      ValueMap result = entry;
      // Without frames the key is removed, so an emptied list costs no bytes. A "frames" value
      // that was no list disappears here too.
      if (frames.empty()) {
        result.remove(QStringLiteral("frames"));
      } else {
        result.set(QStringLiteral("frames"), frames);
      }
      return result;
    }
    void measure() { bytes = utf8Size(Value(whole())); }
  };
  std::vector<Fitted> fitted;
  if (const Value* entries = report.get(QStringLiteral("entries")); entries && entries->isList()) {
    for (const Value& entry : entries->toList()) {
      Fitted f;
      // Something that is no map still takes a place, as an empty map.
      f.entry = entry.isMap() ? entry.toMap() : ValueMap();
      if (const Value* frames = f.entry.get(QStringLiteral("frames")); frames && frames->isList()) {
        f.frames = frames->toList();
      }
      f.measure();
      fitted.push_back(std::move(f));
    }
  }
  ValueMap shell = report;
  shell.set(QStringLiteral("entries"), ValueList());
  const qsizetype shellBytes = utf8Size(Value(shell));
  // Each entry's JSON is measured once and again only when it changes.
  const auto total = [&] {
    // The shell already counts the brackets of the empty list, so only the entries and the commas
    // between them are added: a shell of 100 bytes with entries of 40, 50 and 60 gives 100 + 2 +
    // 150 = 252. This relies on writeJson putting nothing but a comma between items.
    qsizetype bytes = shellBytes + std::max<qsizetype>(0, static_cast<qsizetype>(fitted.size()) - 1);
    for (const Fitted& f : fitted) bytes += f.bytes;
    return bytes;
  };
  while (!fitted.empty() && total() > kDiagnosticsReportMaxBytes) {
    Fitted* longest = nullptr;
    for (Fitted& f : fitted) {
      // The strict comparison picks the earliest of equals. Frame counts 3, 5, 5 become 3, 4, 5
      // and then 3, 4, 4, so the longest stacks shrink evenly.
      if (!f.frames.empty() && (!longest || f.frames.size() > longest->frames.size())) longest = &f;
    }
    if (longest) {
      longest->frames.pop_back();
      longest->measure();
    } else {
      // No frames are left anywhere, so the last entry goes. With no entries the loop ends, even
      // if the shell alone is over the limit.
      fitted.pop_back();
    }
  }
  ValueList entries;
  for (const Fitted& f : fitted) entries.emplace_back(f.whole());
  shell.set(QStringLiteral("entries"), std::move(entries));
  return shell;
}

// Drops what was gathered and the pending delay, but leaves the hooks and reportBuilt as they are,
// so recording can go on if it was open.
void clearDesktopDiagnostics() {
  run().timer.reset();
  run().buffer.clear();
}

const DiagnosticsBuffer& desktopDiagnosticsBuffer() { return run().buffer; }

namespace detail {

void resetDiagnosticsState() {
  DiagnosticsRun& state = run();
  // Only an installed run has earlier handlers to give back; without this test the empty ones
  // would replace whatever is set now.
  if (state.installed) {
    setViewErrorHandler(std::exchange(state.previousView, {}));
    setUncaughtErrorHandler(std::exchange(state.previousUncaught, {}));
    state.installed = false;
  }
  state.reportBuilt = false;
  state.notedCount = 0;
  state.timer.reset();
  state.buffer.clear();
}

}  // namespace detail
}  // namespace qv
