#pragma once

// Join links the desktop hands the program: its own single argument, and
// the link of every later start (the single-instance hand-over). A join
// link becomes the pending join code, which the home view follows; any
// other text is left alone (files are the pending import's).
//
// Thread: the UI thread, with the application running.

#include <QString>
#include <optional>

struct QvHostContext;

namespace qv {

// The code of `text` when it is a join link (extractJoinCode); none for
// anything else, a bare code included.
std::optional<QString> joinCodeOfLaunchLink(const QString& text);

// Sets the pending join code from this start's single argument when it is
// a join link, and from every later start's link.
void takeJoinLinks(const QvHostContext& host);

}  // namespace qv
