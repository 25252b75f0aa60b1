/*
 * Lists the font families fontconfig finds and keeps one copy of that list for the process. Each
 * enumeration loads a configuration of its own, copies the names out, then frees the fontconfig
 * objects before it sorts and folds the names. The cached getter runs that enumeration under a
 * once flag and hands out a reference to its static list.
 */
#include "core/font_names.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

#include "core/text_util.h"
#include "platform/win32/unicode.h"

std::vector<std::wstring> EnumerateInstalledFontNames()
{
    std::vector<std::wstring> names;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A failed allocation leaves this null; the cleanup below still runs and the result is empty.
    FcFontSet* fonts = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // The first family name of a face is its own; later ones are localized aliases.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                names.push_back(Unicode::FromUtf8(reinterpret_cast<const char*>(family)));
        }
        FcFontSetDestroy(fonts);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return GlobalUtil::CompareNoCase(a, b) < 0;
    });
    // unique drops only neighbours, so the sort must ignore case as well.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::wstring& a, const std::wstring& b) { return GlobalUtil::EqualsNoCase(a, b); }),
                names.end());
    return names;
}

const std::vector<std::wstring>& GetInstalledFontNames()
{
    static std::once_flag once;
    static std::vector<std::wstring> names;
    std::call_once(once, [] { names = EnumerateInstalledFontNames(); });
    return names;
}
