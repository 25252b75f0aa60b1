// What the circuit family installs: the "*Circuit" sample, two wires with the layer's
// style and a line weight of 100.
#include "core/text_util.h"
#include "drawing/layer.h"
#include "structures/circuit.h"

namespace {

std::vector<kShape*> CircuitSamples(const std::wstring& kind, kLayer& layer, kToolContext&)
{
    if (!GlobalUtil::EqualsNoCase(kind, L"Circuit"))
        return {};
    std::vector<kShape*> wires{new ceWire(SPoint(0, 0), SPoint(8000, 0)), new ceWire(SPoint(0, 6000), SPoint(8000, 6000))};
    auto* c = new kCircuit(wires);
    c->GetStyle().SetLineWeight(100);
    c->InheritStyle(layer.GetStyle());
    c->PropagateStyle();
    return {c};
}

const bool kCircuitsInstalled = [] {
    kLayer::AddSampleShapeMaker(CircuitSamples);
    return true;
}();

} // namespace

void InstallCircuitTools()
{
    (void)kCircuitsInstalled;
}
