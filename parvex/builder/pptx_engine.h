#pragma once
// The presentation program of the generator: decks built in memory by
// platform/ooxml/presentation and the builder's slide operations.
#include "parvex/driver/presentation_engine.h"

#include <memory>
#include <stdexcept>

namespace parvex {

std::unique_ptr<IPresentationEngine> MakePptxEngine();

} // namespace parvex
