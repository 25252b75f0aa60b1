/*
 * Steps from a symbol shape to its neighbour in a ring and loads that neighbour as a new shape.
 * Library rings start from the symbol path in property 505 and ask the installed catalogue for the
 * entry, its neighbour and the shape. File rings take the ring name in property 20, read the
 * numbered entries of that section in Rings.ini and find their place in it through property 32.
 * Both end in the one global catalogue, which has to be installed first, as the default one finds
 * no symbol. Text search and labelled icons for shapes are also kept here.
 */
#include "shapes/symbol_ring.h"

#include <algorithm>
#include <cwctype>

#include "core/ctype_locale.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/private_profile.h"
#include "core/search_data.h"
#include "shapes/shape.h"

namespace {
// Stands in while no catalogue is installed, so g_catalogue is never null and callers need no
// check.
kSymbolCatalogue g_none;
kSymbolCatalogue* g_catalogue = &g_none;

std::wstring TrimRight(std::wstring s)
{
    while (!s.empty() && iswspace(s.back()))
        s.pop_back();
    return s;
}

// Entries come back with native separators; names are compared with one kind.
std::wstring Slashes(std::wstring s)
{
    std::replace(s.begin(), s.end(), L'\\', L'/');
    return s;
}

bool EndsWith(const std::wstring& s, const std::wstring& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts the parts between backslashes, skipping empty ones: "a\b\\c" has three, and a leading or
// trailing separator adds none.
size_t NonEmptyParts(const std::wstring& path)
{
    size_t n = 0, start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            ++n;
        start = end + 1;
    }
    return n;
}

void LogErr(const char* scope, const std::wstring& text)
{
    if (Log::IsEnabled(Log::ERR))
        Log::Write(Log::ERR, scope, __FILE__, __LINE__, text);
}

// Gives a new shape or null. A shape outside any ring gives null silently; a neighbour that is
// missing, has no file name or has a path of fewer than four parts is logged under the caller's
// name.
kShape* RingNeighbour(const kShape& s, const DgmScale& scale, bool next)
{
    const char* scope = next ? "kShape::Qry_RingNext" : "kShape::Qry_RingPrev";
    kRingSymbol e;
    if (!g_catalogue->FindSymbol(s.GetProperty(505), e) || e.ringCount < 1)
        return nullptr;
    kRingSymbol n;
    if (!g_catalogue->FindNeighbour(e, next, n) || n.fileName.empty() || NonEmptyParts(n.path) < 4) {
        LogErr(scope, std::wstring(next ? L"Unable to load symbol next file in ring: "
                                        : L"Unable to load symbol previous file in ring: ") +
                          (next ? e.nextFile : e.prevFile));
        return nullptr;
    }
    std::wstring error;
    // Preset so that a catalogue which returns null without setting the step is still reported as
    // a document failure.
    kSymbolCatalogue::LoadFailure failed = kSymbolCatalogue::LoadFailure::Document;
    kShape* shape = g_catalogue->LoadRingSymbolShape(n, scale, error, failed);
    if (!shape) {
        if (failed == kSymbolCatalogue::LoadFailure::Workbook)
            LogErr(scope, L"Unable to get Workbook from Drawing");
        else if (failed == kSymbolCatalogue::LoadFailure::Scene)
            LogErr(scope, L"Unable to get Drawing from Workbook");
        else if (failed == kSymbolCatalogue::LoadFailure::Document)
            LogErr(scope, L"Unable to load symbol file: " + n.fileName + L" - Message: " + error);
        return nullptr;
    }
    // The new shape carries its own symbol path, so the next step continues from it and not from
    // the old symbol.
    shape->SetProperty(505, n.path);
    return shape;
}
} // namespace

kSymbolCatalogue* SetSymbolCatalogue(kSymbolCatalogue* catalogue)
{
    // The built-in default is reported as null, so handing the result back later restores it. The
    // catalogue is not owned here and must outlive its installation.
    kSymbolCatalogue* old = g_catalogue == &g_none ? nullptr : g_catalogue;
    g_catalogue = catalogue ? catalogue : &g_none;
    return old;
}

kSymbolCatalogue& SymbolCatalogue()
{
    return *g_catalogue;
}

std::wstring RingsIniPath()
{
    return ExpandFolderTokens(L"&SysFldr\\symbols\\Rings.ini");
}

// Looks for the whole source first, then only for its last part. With source "old.dgm\Double" no
// entry ends in that, but "Double" fits "C:/lib/doors.dgm/Double". In the first pass the last
// match wins, in the second the first. The entries are filled even when the result is -1.
int32_t GetRingsIniEntries(const kShape& shape, std::vector<std::wstring>& entries)
{
    entries.clear();
    const std::wstring ring = shape.GetProperty(20);
    const std::wstring source = Slashes(TrimRight(shape.GetProperty(32)));
    int32_t found = -1;
    if (!ring.empty()) {
        const std::wstring ini = RingsIniPath();
        // Keys must be numbered without gaps from 1: the first missing or empty one ends the ring.
        for (int k = 1; k <= 256; ++k) {
            std::wstring v = GetPrivateProfileStringW(ring, std::to_wstring(k), L"", ini);
            if (v.size() > 255)
                v.resize(255); // the value buffer holds 256 characters
            if (v.empty())
                break;
            v = Slashes(TrimRight(ExpandFolderTokens(v)));
            // Every string ends with an empty one, so without the check an empty source would
            // match each entry. The index is taken before the entry is added.
            if (!source.empty() && EndsWith(v, source))
                found = int32_t(entries.size());
            entries.push_back(v);
        }
        if (found >= 0)
            return found;
    }
    const size_t slash = source.find_last_of(L'/');
    if (slash == std::wstring::npos)
        return -1;
    const std::wstring name = source.substr(slash + 1);
    for (size_t i = 0; i < entries.size(); ++i)
        if (EndsWith(entries[i], name))
            return int32_t(i);
    return -1;
}

bool kShape::Qry_HasRing() const
{
    kRingSymbol e;
    return g_catalogue->FindSymbol(GetProperty(505), e) && e.ringCount > 0;
}

kShape* kShape::Qry_RingNext(const DgmScale& scale) const
{
    return RingNeighbour(*this, scale, true);
}

kShape* kShape::Qry_RingPrev(const DgmScale& scale) const
{
    return RingNeighbour(*this, scale, false);
}

// An unknown position leads to the first entry, whatever the step count.
kShape* kShape::Qry_RingStep(const DgmScale& scale, int32_t steps) const
{
    std::vector<std::wstring> entries;
    const int32_t i = GetRingsIniEntries(*this, entries);
    const int64_t n = int64_t(entries.size());
    if (n == 0)
        return nullptr;
    int64_t d = 0;
    if (i != -1) {
        // The sum is done in 64 bits so that it can't overflow, and % keeps the sign: from entry 0
        // of 2, a step of -1 gives -1, which is raised to 1.
        d = (int64_t(i) + steps) % n;
        if (d < 0)
            d += n;
    }
    const std::wstring& entry = entries[size_t(d)];
    const size_t cut = entry.find_last_of(L'/');
    if (cut == std::wstring::npos)
        return nullptr;
    // An entry is a file followed by a scene: "C:/lib/doors.dgm/Double" splits into
    // "C:/lib/doors.dgm" and "Double", with "doors.dgm" as the file name.
    const std::wstring file = entry.substr(0, cut), scene = entry.substr(cut + 1);
    const size_t fs = file.find_last_of(L'/');
    const std::wstring fileName = fs == std::wstring::npos ? file : file.substr(fs + 1);
    return g_catalogue->LoadSceneShape(file, scene, fileName, scale);
}

// Returns the number of hits added, 0 or 1. Only the text is lowered, so data.term must come in
// lower case already; the result keeps the text's original case.
int32_t kShape::CollectTextMatch(kSearchData& data, const std::wstring& prefix)
{
    const std::wstring text = GetText();
    if (text.empty())
        return 0;
    if (LowerInFixedLocale(text).find(data.term) == std::wstring::npos)
        return 0;
    std::wstring name = GetProperty(18);
    if (name.empty())
        name = GetTypeName();
    if (name.empty()) {
        const char* cls = GetRuntimeClass()->m_lpszClassName;
        name.assign(cls, cls + strlen(cls));
    }
    data.results.push_back(prefix + L"|" + name + L"|" + text);
    return 1;
}

namespace {
kShape::LabeledIconMaker& IconMaker()
{
    // A local static is built on first use, so a maker can be set even during static
    // initialisation.
    static kShape::LabeledIconMaker maker;
    return maker;
}
} // namespace

void kShape::SetLabeledIconMaker(LabeledIconMaker maker) { IconMaker() = std::move(maker); }

kShape* kShape::CreateLabeledIcon(int32_t width, int32_t height, const ksText& style) const
{
    return IconMaker() ? IconMaker()(*this, width, height, style) : nullptr;
}
