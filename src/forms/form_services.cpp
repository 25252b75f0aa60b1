/*
 * Answers default colour and caption questions, and keeps the two process-wide hooks, the
 * installed globals and the document source, that form code reaches through FormGlobals and
 * FormDocumentOf. Each setter swaps its pointer atomically and hands back the old one, so a caller
 * can restore it. The pointers are not owned: an installed object has to live until it is
 * replaced.
 */
#include "forms/form_services.h"

#include <atomic>

#include "core/res_string.h"
#include "core/text_util.h"
#include "shapes/events.h"
#include "shapes/shape_property_table.h"

int32_t DefaultFormColor(kFormColor which)
{
    switch (which) {
    case kFormColor::BgActive:
        return 0xE1FFFF;  // the tool-tip background
    case kFormColor::BgRequiredNo:
    case kFormColor::BgRequiredYes:
    case kFormColor::BgIfInvalidWarning:
        return 0xF0F0F0;
    case kFormColor::BgValidationErr:
        // The same as 0xCC99FF, which as a COLORREF is red 255, green 153, blue 204.
        return 13408767;
    case kFormColor::BgIfInvalidError:
    case kFormColor::BgRequiredForSave:
        return 0x99FFFF;
    case kFormColor::FgPrompt:
        return 0x336699;
    }
    return -1;
}

std::wstring kFormGlobals::GetPropertyDisplayName(uint16_t id)
{
    // Id 34524 gives "Formset value of: " plus the caption of 60. The largest uint16_t, 65535,
    // leaves 31071, so the call nests only once.
    if (id > 34464) {
        const std::wstring inner = GetPropertyDisplayName(uint16_t(id - 34464));
        return L"Formset value of: " + inner;
    }
    if (const ShapePropertyRow* row = FindPropertyById(id)) {
        if (row->captionId != 0)
            if (std::wstring caption = LoadResString(uint32_t(row->captionId)); !caption.empty())
                return caption;
        if (row->codeName && *row->codeName)
            return row->codeName;
    }
    return GlobalUtil::FormatText(L"Property ID %d", int(id));
}

namespace {
std::atomic<kFormGlobals*> g_globals{nullptr};
std::atomic<kFormDocumentSource*> g_documentSource{nullptr};
} // namespace

kFormDocumentSource* SetFormDocumentSource(kFormDocumentSource* source)
{
    return g_documentSource.exchange(source);
}

kFormGlobals* SetFormGlobals(kFormGlobals* globals)
{
    return g_globals.exchange(globals);
}

kFormGlobals& FormGlobals()
{
    static kFormGlobals defaults;
    kFormGlobals* g = g_globals.load();
    return g ? *g : defaults;
}

kFormDocument* FormDocumentOf(const kParentResources* context)
{
    if (!context || !context->document)
        return nullptr;
    // A cross-cast: the document's class may derive from both interfaces, and then the installed
    // source is not asked.
    if (auto* own = dynamic_cast<kFormDocument*>(context->document))
        return own;
    kFormDocumentSource* source = g_documentSource.load();
    return source ? source->FormDocumentFor(*context->document) : nullptr;
}
