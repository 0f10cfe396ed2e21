/*
 * Plays sample clicks through a shared engine and registers itself as a holder of the output while
 * visible, identified by its own address; disposal gives that hold up.
 */
#include "metronome/metronome_click_preview.h"

#include "core/background_task.h"
#include "metronome/metronome_click_engine.h"

#include <QPointer>

namespace qv {
namespace {

QCoro::Task<> prepareThenPlay(MetronomeClickEngine& engine, QPointer<MetronomeClickPreview> preview,
                              MetronomeClickSound sound) {
  QCoro::Task<> preparing = engine.prepare();
  co_await std::move(preparing);
  // The wait may outlast the preview, which the QPointer then shows as null. If preparation
  // failed, the engine is not ready and play does nothing.
  if (!preview || preview->isDisposed()) co_return;
  engine.play(sound, false);
}

}  // namespace

MetronomeClickPreview::MetronomeClickPreview(QObject* parent) : MetronomeClickPreview(metronomeClickEngine(), parent) {}

MetronomeClickPreview::MetronomeClickPreview(MetronomeClickEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {}

MetronomeClickPreview::~MetronomeClickPreview() { dispose(); }

void MetronomeClickPreview::setVisible(bool visible) {
  if (disposed_) return;
  engine_.holdOutput(this, visible);
}

void MetronomeClickPreview::play(MetronomeClickSound sound) {
  if (disposed_) return;
  runDetached(this, QStringLiteral("metronome preview click"), prepareThenPlay(engine_, this, sound));
}

void MetronomeClickPreview::dispose() {
  if (disposed_) return;
  disposed_ = true;
  engine_.holdOutput(this, false);
}

}  // namespace qv
