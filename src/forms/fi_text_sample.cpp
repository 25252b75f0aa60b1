// Sample values of text fields (the form designer's "fill with samples").
#include "core/rand_util.h"
#include "core/text_util.h"
#include "forms/fi_text.h"

// Fills an empty text field with a sample that suits its allowed characters, then cuts it to the
// maximum length, applies the upper or lower case setting and recalculates dependents if resources
// are given. Fields that already have text, lack a text element or allow an unlisted kind of input
// are left unchanged.
void fiText::FillSampleValue(const std::wstring& prefix, const kParentResources* resources)
{
    if (!GetText().empty() || !GetTextElement())
        return;
    std::wstring sample;
    switch (GetPropertyInt(ItemProp::TextAllowed)) {
    case 0:
    case 1:
        sample = GlobalUtil::FormatText(L"%s-%s-%d", GetName(), prefix, CrtRandom::Rand());
        break;
    case 2:
        sample = std::to_wstring(1 + CrtRandom::Rand() % 9);
        break;
    case 3:
        sample = L"ABCDEFG";
        break;
    case 4:
        sample = L"A1B2C3D4E5F6G7";
        break;
    case 5:
        sample = GlobalUtil::FormatText(L"%.2f", double(CrtRandom::Rand() / 999));
        break;
    default:
        return;
    }
    // A maximum of 0 or less means no limit; with 3, "ABCDEFG" becomes "ABC".
    if (const int32_t max = GetPropertyInt(ItemProp::MaxChars); max > 0 && sample.size() > size_t(max))
        sample.resize(size_t(max));
    const int32_t textCase = GetPropertyInt(ItemProp::TextCase);
    if (textCase == 1)
        sample = GlobalUtil::ToUpper(sample);
    else if (textCase == 2)
        sample = GlobalUtil::ToLower(sample);
    SetItemText(sample, false);
    if (resources)
        RecalcDependents(*resources);
}

