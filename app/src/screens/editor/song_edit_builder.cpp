/*
 * Returns a factory that copies the same lookup options and shared PDF engine into each
 * SongEditScreen it makes, adds the caller's inputs, and hands the new screen back as a raw
 * pointer.
 */
#include "screens/editor/song_edit_builder.h"

#include "screens/editor/song_edit_screen.h"

namespace qv {

SongEditScreenBuilder songEditScreenBuilder(ChartLookupOptions lookup, std::shared_ptr<PdfEngine> pdfEngine) {
  return [lookup, pdfEngine](SongEditScreenInputs inputs) -> QWidget* {
    SongEditScreenArgs args;
    args.repositories = std::move(inputs.repositories);
    args.bandId = std::move(inputs.bandId);
    args.song = std::move(inputs.song);
    args.openFilePicker = inputs.openFilePicker;
    args.importFile = std::move(inputs.importFile);
    args.onCreated = std::move(inputs.onCreated);
    args.lookup = lookup;
    args.pdfEngine = pdfEngine;
    return new SongEditScreen(std::move(args));
  };
}

}  // namespace qv
