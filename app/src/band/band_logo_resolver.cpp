#include "band/band_logo_resolver.h"

#include "core/process_state.h"

namespace qv {
namespace {

class NoBandLogos final : public BandLogoResolver {
 public:
  QCoro::Task<std::optional<QString>> resolve(Band) override { co_return std::nullopt; }
  Stream<QString> fetched() const override { return never_.stream(); }

 private:
  StreamController<QString> never_;
};

std::shared_ptr<BandLogoResolver>& installed() {
  static std::shared_ptr<BandLogoResolver> resolver = std::make_shared<NoBandLogos>();
  return resolver;
}

void resetBandLogoResolverForTesting() { installed() = std::make_shared<NoBandLogos>(); }
const ProcessStateReset kBandLogoResolverReset(&resetBandLogoResolverForTesting);

}  // namespace

BandLogoResolver& bandLogoResolver() { return *installed(); }

void installBandLogoResolver(std::shared_ptr<BandLogoResolver> resolver) { installed() = std::move(resolver); }

}  // namespace qv
