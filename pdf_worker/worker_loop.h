#pragma once

namespace qv {

class PdfSharedPixels;

// Reads request frames from the file descriptor `in` and writes one answer
// frame to `out` for each, in order, until `in` ends (the engine closed the
// pipe or went away). Returns the process's exit code: 0 at the end of the
// input, non-zero when a frame breaks the protocol or the answer cannot be
// written. A job that runs out of memory ends the process at once: the
// library's state is not to be trusted after that. Rendered pages go into
// `pixels` when it has room.
int servePdfRequests(int in, int out, PdfSharedPixels& pixels);

}  // namespace qv
