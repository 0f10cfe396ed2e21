#pragma once

#include <QByteArray>
#include <QList>

namespace qv::host {

// The longest argument kept, in UTF-16 code units; longer ones are cut there.
inline constexpr int kMaxArgumentUnits = 32767;

// The argument as strict UTF-8, cut at kMaxArgumentUnits code units; an
// argument that is not valid UTF-8 becomes empty, keeping its place.
QByteArray toUtf8(const char* argument);

// Every argument after the program name, in order, through toUtf8.
QList<QByteArray> launchArguments(int argc, const char* const* argv);

}  // namespace qv::host
