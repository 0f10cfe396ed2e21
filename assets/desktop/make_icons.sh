#!/usr/bin/env bash
# Builds make_icons.cpp against the system's Qt and writes the application
# icon's PNGs into icons/. Needs qt6-base-dev and qt6-svg-dev.
set -euo pipefail
cd "$(dirname "$0")"
tool=$(mktemp)
trap 'rm -f "$tool"' EXIT
mkdir -p icons
c++ -std=c++17 -fPIC make_icons.cpp -o "$tool" $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
QT_QPA_PLATFORM=offscreen "$tool"
