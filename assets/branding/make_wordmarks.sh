#!/usr/bin/env bash
# Builds make_wordmarks.cpp against the system's Qt and writes
# wordmark-dark.png, wordmark-light.png and icon-dark.png into this folder. Needs
# qt6-base-dev and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")"
tool=$(mktemp)
trap 'rm -f "$tool"' EXIT
c++ -std=c++17 -fPIC make_wordmarks.cpp -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool"
