#!/usr/bin/env bash
# Builds make_clicks.cpp and writes metronome_accent.wav and
# metronome_beat.wav into this folder. Needs only a C++20 compiler.
set -euo pipefail
cd "$(dirname "$0")"
tool=$(mktemp)
trap 'rm -f "$tool"' EXIT
c++ -std=c++20 -O2 make_clicks.cpp -o "$tool"
"$tool"
