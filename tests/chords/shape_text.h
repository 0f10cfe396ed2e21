#pragma once

// Fingerings written the way the voicing tables write them, so that a test
// reads like the table and a failure shows the whole shape: frets joined by
// "-" (x = muted), " b" and the base fret when it is not 1, then each barre
// as " barre fret:first-last". A missing shape is "nothing".

#include "chords/guitar_voicings.h"
#include "chords/ukulele_voicings.h"

#include <optional>
#include <span>
#include <string>

namespace qv::testing {

inline std::string fingeringText(std::span<const std::optional<int>> frets, int baseFret,
                                 const std::vector<GuitarBarre>& barres) {
  std::string out;
  for (const auto& fret : frets) {
    if (!out.empty()) out += '-';
    out += fret ? std::to_string(*fret) : "x";
  }
  if (baseFret != 1) out += " b" + std::to_string(baseFret);
  for (const auto& barre : barres) {
    out += " barre " + std::to_string(barre.fret) + ':' + std::to_string(barre.firstString) + '-' +
           std::to_string(barre.lastString);
  }
  return out;
}

inline std::string shapeText(const std::optional<GuitarShape>& shape) {
  return shape ? fingeringText(shape->frets, shape->baseFret, shape->barres) : "nothing";
}

inline std::string shapeText(const std::optional<UkuleleShape>& shape) {
  return shape ? fingeringText(shape->frets, shape->baseFret, shape->barres) : "nothing";
}

}  // namespace qv::testing
