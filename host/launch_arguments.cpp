/*
 * Copies the command line into UTF-8 byte arrays, one for each argument after the program name.
 */
#include "launch_arguments.h"

#include <QStringDecoder>

namespace qv::host {

QByteArray toUtf8(const char* argument) {
  if (!argument) return {};
  // Stateless, so a sequence broken off at the end counts as an error.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArray(argument));
  if (decoder.hasError()) return {};
  // A cut through a surrogate pair would leave half a character.
  if (text.size() > kMaxArgumentUnits) {
    int cut = kMaxArgumentUnits;
    // A pair at indexes 32766 and 32767 moves the cut to 32766 and is dropped whole.
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
  }
  return text.toUtf8();
}

QList<QByteArray> launchArguments(int argc, const char* const* argv) {
  QList<QByteArray> arguments;
  for (int i = 1; i < argc; ++i) arguments.append(toUtf8(argv[i]));
  return arguments;
}

}  // namespace qv::host
