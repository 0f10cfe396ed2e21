#pragma once

// Chart texts shared by the property and thread tests: the edge cases of the
// parser, writer and transposition tests plus a few whole, mixed charts.

#include <QString>
#include <vector>

std::vector<QString> chartCorpus();
