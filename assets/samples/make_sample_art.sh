#!/usr/bin/env bash
# Builds make_sample_art.cpp against the system's Qt and writes the sample
# and tour pictures and the two band logos into art/ and tour/art/ of this
# folder. Needs qt6-base-dev.
set -euo pipefail
cd "$(dirname "$0")"
tool=$(mktemp)
trap 'rm -f "$tool"' EXIT
c++ -std=c++17 -fPIC make_sample_art.cpp -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool"
