#pragma once

// The desktop diagnostics: while reports are allowed in a stg or prod
// build, the errors that reach the error hooks (core/error_hooks.h) and the
// players' playback failures are kept in a small buffer, and 30 s after the
// first entry one report is built and handed to the telemetry queue. A
// report carries only type names, short codes, the application's own
// source frames and counts: never a message, never user content. At most
// one report is built per process run.
//
// Hooks and recording:
//
//   notInstalled --installDesktopDiagnosticsHooks--> recording --report built--> reportBuilt
//
// The buffer: empty --entry--> filling (report timer pending) --timer--> taken for
// the report, or cleared (reports switched meanwhile, or clearDesktopDiagnostics).
//
// Thread: the UI thread. Nothing here throws into its callers.

#include "core/plain_value.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

namespace qv {

inline constexpr std::chrono::milliseconds kDiagnosticsReportDelay{30'000};
inline constexpr int kDiagnosticsMaxEntries = 5;
// Where an entry's "count" and the "dropped" count stop.
inline constexpr int kDiagnosticsCountCap = 1000;
inline constexpr int kDiagnosticsMaxFrames = 10;
// The most UTF-8 bytes of a report's JSON text.
inline constexpr qsizetype kDiagnosticsReportMaxBytes = 7680;
// The library of a failed network image load, never recorded.
inline constexpr char16_t kImageResourceServiceLibrary[] = u"image resource service";

enum class DiagnosticsState { notInstalled, recording, reportBuilt };

// The player whose playback failed; the name is the entry's "backend".
enum class PlaybackBackend { spotify, youtubeDock, localAudio, metronome };

// The distinct entries of one run, each with its "count".
class DiagnosticsBuffer {
 public:
  // Counts `entry` in: a known one's count grows (up to the cap), a new one
  // is kept while fewer than kDiagnosticsMaxEntries are, else it counts as
  // dropped (up to the cap).
  void add(const ValueMap& entry);
  bool isEmpty() const { return entries_.isEmpty() && dropped_ == 0; }
  // Copies with their counts, in the order first added.
  ValueList entries() const;
  int dropped() const { return dropped_; }
  void clear();

 private:
  OrderedMap<QString, ValueMap> entries_;  // by the entry's JSON text
  int dropped_ = 0;
};

// The error's type name as reported: the readable runtime name cut at the
// first "<", then its part after the last "::"; "Object" unless it is an
// identifier of at most 64 characters.
QString diagnosticsTypeName(std::exception_ptr error);
// `code` when it is 1 to 48 of A-Z, a-z, 0-9, "_", "." and "-"; else none.
std::optional<QString> cleanDiagnosticsCode(const std::optional<QString>& code);
// The application's own frames in `stack`: "package:<name>/<path>.cpp:<line>",
// the first kDiagnosticsMaxFrames in stack order.
QStringList appFrames(const QString& stack);
// {"kind": "error", "type", "code" when usable, "frames" when any}.
ValueMap errorEntry(std::exception_ptr error, const QString& stack);

// Installs the hooks once, when reports are on and the build is stg or
// prod. At start-up after the telemetry start, and at a switch-on.
void initDesktopDiagnostics();
// Chains the view and uncaught error handlers once per process: the
// previous handler runs first and keeps its effect, then the error is
// recorded (a failed network image load never is).
void installDesktopDiagnosticsHooks();
DiagnosticsState desktopDiagnosticsState();

// Records while the hooks are installed, no report was built in this run
// and reports are on.
void recordDesktopError(std::exception_ptr error, const QString& stack);
void recordDesktopDiagnostic(const ValueMap& entry);
// {"kind": "playback", "backend", "type" when an error is given, "code":
// `code`, else the error's, when usable}.
void recordPlaybackFailure(PlaybackBackend backend, std::optional<QString> code, std::exception_ptr error = nullptr);

// `report` with its "entries" cut until its UTF-8 JSON text fits
// kDiagnosticsReportMaxBytes: the last frame of the entry with the most
// frames (the earliest of equals) first, then whole entries from the end.
ValueMap fitDiagnosticsReport(const ValueMap& report);

// Cancels the pending report and clears the buffer (reports switched off).
void clearDesktopDiagnostics();

// Tests: the buffer as it stands.
const DiagnosticsBuffer& desktopDiagnosticsBuffer();

}  // namespace qv
