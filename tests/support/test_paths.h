#pragma once

// Where the test programs and the sources lie, found at run time: a path
// compiled into a test object would keep ccache from sharing it between
// clones in other folders.

#include <QString>

namespace qv::test {

// The folder of the running test program, where every program of the build
// lies (build/<config>/bin). Any thread, also before main.
QString testBinDir();

// The root of the repository the program was built from.
QString testSourceDir();

}  // namespace qv::test
