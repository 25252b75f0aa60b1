// How the shapes of one layer become the single shape of a group or a placed symbol.
#include <algorithm>

#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"

namespace {
// The hooks start empty, which is why BuildSymbolShape tests each one before calling it.
kLayer::SymbolKinds& Kinds()
{
    static kLayer::SymbolKinds kinds;
    return kinds;
}

kLayer::LineSymbolKinds& LineKinds()
{
    static kLayer::LineSymbolKinds kinds;
    return kinds;
}

constexpr uint32_t kLnSymbAxis = 0x1;        // flag group 4
constexpr uint32_t kTextBlastRadius = 0x8;   // flag group 5

bool IsLineShape(const kShape& s) { return s.Qry_AsLineWrapConst() != nullptr; }
bool IsClosedFigureShape(kShape& s) { return s.Qry_AsFigureWrap() != nullptr; }

// "@", a digit 1 to 5, ":" at the start of a symbol text.
bool HasKindPrefix(const std::wstring& text)
{
    // The length is tested first, so the three index reads stay inside the text. A bare "@3:"
    // passes and leaves nothing to show.
    return text.size() >= 3 && text[0] == L'@' && text[1] >= L'1' && text[1] <= L'5' && text[2] == L':';
}
} // namespace

// Replaces the whole set at once: a hook left empty in kinds turns its step off.
void kLayer::SetSymbolKinds(SymbolKinds kinds) { Kinds() = std::move(kinds); }

void kLayer::SetLineSymbolKinds(LineSymbolKinds kinds) { LineKinds() = std::move(kinds); }

// True means that a builder is installed, not that each layer yields a shape: an empty layer still
// gives null.
bool kLayer::CanBuildSymbols()
{
    return kDrawing::GetSymbolShapeBuilder() != nullptr || Kinds().regionSymbol != nullptr;
}

// Picks or builds one shape, then dresses it with the layer's attributes and symbol text. Shapes
// that carry a marker decide first, then a single shape by its kind, then several shapes as a
// region. Null comes back for an empty layer or when the hook needed is not installed. The caller
// owns the result; the layer keeps its shapes.
std::unique_ptr<kShape> kLayer::BuildSymbolShape(const DgmScale& scale, kDrawing& target)
{
    const auto& list = m_shapes.Shapes();
    if (list.empty())
        return nullptr;
    // An installed builder takes over completely; none of the attribute, text or property steps
    // below run on its result.
    if (const auto& whole = kDrawing::GetSymbolShapeBuilder())
        return whole(*this, scale, target);
    const SymbolKinds& kinds = Kinds();
    const std::wstring symbolText = GetProperty(10);
    std::unique_ptr<kShape> result;
    bool takesAttributes = true;
    bool decided = false;

    // The first marked shape in list order wins. It sets decided even when its hook is missing, so
    // the layer then gives null and does not fall into the general rules.
    for (kShape* s : list) {
        if (EqualsNoCase(s->GetProperty(17), std::wstring(L"ArticPrimary"))) {
            decided = true;
            std::vector<kShape*> clones;
            for (kShape* c : list)
                if (kShape* copy = c->Clone())
                    clones.push_back(copy);
            // The hook receives clones, never the layer's own shapes. If it is not called, the
            // clones are deleted here, since nothing else holds them.
            if (!clones.empty() && kinds.articulated)
                result.reset(kinds.articulated(clones));
            else
                for (kShape* c : clones)
                    delete c;
            break;
        }
        // Line-symbol axes: a flag of the line kinds' own group.
        if (IsLineShape(*s) && s->Qry_Flag(4, kLnSymbAxis)) {
            decided = true;
            if (kinds.lineSymbol)
                result.reset(kinds.lineSymbol(*s, *this, scale));
            else if (LineKinds().build)
                result.reset(LineKinds().build(*s, *this, scale));
            break;
        }
    }
    if (!decided) {
        if (list.size() == 1) {
            kShape* s = list.front();
            // The order of these tests matters, because a shape can meet several of them. In this
            // branch a line keeps its own attributes, while a text or a "TAG" layer's shape takes
            // the layer's.
            if (IsLineShape(*s) || IsKindOfNamed(*s, "kCfTxt") ||
                EqualsNoCase(GetProperty(21), std::wstring(L"TAG"))) {
                result.reset(s->Clone());
                takesAttributes = !IsLineShape(*s);
            } else if (IsKindOfNamed(*s, "kRSect") || IsKindOfNamed(*s, "formItem") ||
                       (IsClosedFigureShape(*s) && kinds.isCrosswalk && kinds.isCrosswalk(*s))) {
                result.reset(s->Clone());
                // Only a form item keeps its own attributes.
                takesAttributes = !IsKindOfNamed(*s, "formItem");
            } else if (IsClosedFigureShape(*s) && s->Qry_Flag(5, kTextBlastRadius)) {
                result.reset(s->Clone());
                // Dressed at once so that it keeps its flag; a nameless layer passes nothing on.
                if (result && !m_name.empty()) {
                    result->CopyAttributesFrom(*this);
                    result->Exec_FlagSet(5, kTextBlastRadius, true);
                }
                // The attributes are already on, so the shared step below must not run again.
                takesAttributes = false;
            } else if (IsClosedFigureShape(*s)) {
                if (kinds.regionSymbol)
                    result.reset(kinds.regionSymbol(*this, 0));
            } else {
                result.reset(s->Clone());
                takesAttributes = !IsKindOfNamed(*s, "kStationLn") && !IsKindOfNamed(*s, "kStrt");
            }
            // Applies to a single unmarked shape only; marked shapes and groups of several take
            // attributes even from a nameless layer.
            if (m_name.empty())
                takesAttributes = false;
        } else {
            // "@3:Tree" gives kind 2, the digit less one. The prefix wins over property 12, whose
            // "5" on any shape gives 4, the same as "@5:". Otherwise the kind is 0.
            int kind = 0;
            if (HasKindPrefix(symbolText))
                kind = symbolText[1] - L'1';
            else if (std::any_of(list.begin(), list.end(), [](kShape* s) { return s->GetProperty(12) == L"5"; }))
                kind = 4;
            if (kinds.regionSymbol)
                result.reset(kinds.regionSymbol(*this, kind));
        }
    }
    if (!result)
        return nullptr;

    if (takesAttributes) {
        result->CopyAttributesFrom(*this);
        // The target's line weight is used only when bit 0 is clear in the layer's style and set
        // in the target's; a layer with the bit set keeps its own.
        if (!(GetStyle().IncludeBits & 1) && (target.GetStyle().IncludeBits & 1))
            result->GetStyle().SetLineWeight(target.GetStyle().LineWeightLu);
        // Without a symbol text, no text element may remain after the attributes are copied. A
        // shape that kept its own attributes also keeps its text.
        if (symbolText.empty())
            result->GetStyle().RemoveElement(RuntimeClassOf<ksText>());
    }
    if (!symbolText.empty()) {
        // Cuts the three prefix characters, so "@3:Tree" is shown as "Tree".
        const std::wstring shown = HasKindPrefix(symbolText) ? symbolText.substr(3) : symbolText;
        LOGFONTW font;
        InitDefaultLogFont(font);
        font.lfHeight = -240;
        font.lfCharSet = 1;
        // An existing text element is reused; the font prepared above serves only when a new one
        // has to be added.
        auto* text = dynamic_cast<ksText*>(result->GetStyle().FindText());
        if (!text)
            text = result->GetStyle().FindOrAddText(font, 1, 1);
        if (text) {
            text->SetText(shown);
            text->SetAlign(1, 1);
            text->SetBkColorOwn(viColor(0xFFFFFF, 0));
        }
        if (EqualsNoCase(shown, std::wstring(L"*DIMENSIONS")) && IsKindOfNamed(*result, "kLnSymb") &&
            LineKinds().showDimensions)
            LineKinds().showDimensions(*result);
    }
    if (kinds.isRegionSymbol && kinds.recordMetrics && kinds.isRegionSymbol(*result))
        kinds.recordMetrics(*result, scale);
    // Cleared last, for every result built here. Id 10 is where the layer keeps its symbol text,
    // which by now sits in the result's style.
    for (uint16_t id : {uint16_t(3), uint16_t(11), uint16_t(10)})
        result->SetProperty(id, L"");
    return result;
}
