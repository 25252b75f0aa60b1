/*
 * Holds the running product's name as process-wide state behind a mutex and decides which file
 * products it may edit by searching a table of (running, file) pairs. The one-argument check
 * copies the name under the lock and hands it to the two-argument check, which uses no shared
 * mutable state. A product without a row in the table edits nothing.
 */
#include "core/product_family.h"

#include <mutex>
#include <utility>

#include "core/text_util.h"

namespace {

// A function-local static is built on first use, so this also works when called during the static
// initialisation of another source file.
std::mutex& NameMutex()
{
    static std::mutex m;
    return m;
}

// Hands out a reference to the shared string, so callers must hold NameMutex for as long as they
// use it.
std::wstring& RunningName()
{
    static std::wstring name = L"Vistrel";
    return name;
}

// (running product, product whose case files it edits): its own files, those of the
// editor's earlier name and those of the second family it reads.
const std::pair<const wchar_t*, const wchar_t*> kFamily[] = {
    {L"Vistrel", L"Vistrel"},
    {L"Vistrel", L"Merrowind Draw"},
    {L"Vistrel", L"Brennix/BRISKO"},
};

} // namespace

std::wstring GetRunningProductName()
{
    // The returned copy is made before the lock is released, so a concurrent SetRunningProductName
    // cannot change it halfway.
    std::lock_guard lock(NameMutex());
    return RunningName();
}

void SetRunningProductName(std::wstring name)
{
    std::lock_guard lock(NameMutex());
    RunningName() = std::move(name);
}

bool IsProductFamilyApp(std::wstring_view fileProduct) { return IsProductFamilyApp(GetRunningProductName(), fileProduct); }

bool IsProductFamilyApp(std::wstring_view runningProduct, std::wstring_view fileProduct)
{
    // Header names are NUL-padded fixed fields.
    constexpr std::wstring_view blanks(L" \t\r\n\0", 5);
    // The blanks view is given its length of 5 because a plain literal would end at the NUL. With
    // it, Vistrel followed by padding NULs trims to Vistrel.
    const std::wstring running = GlobalUtil::Trim(runningProduct, blanks);
    const std::wstring product = GlobalUtil::Trim(fileProduct, blanks);
    if (product.empty())
        return false;
    for (const auto& [app, edits] : kFamily)
        if (GlobalUtil::EqualsNoCase(running, app) && GlobalUtil::EqualsNoCase(product, edits))
            return true;
    return false;
}

const std::vector<std::wstring>& DocumentExtensions()
{
    static const std::vector<std::wstring> list = {L".wvq", L".hwd", L".lnq", L".ymf", L".rqd",
                                                   L".ywr", L".kgy", L".zwp", L".kmw", L".xjq",
                                                   L".vqs", L".ymv", L".gux", L".zpk", L".qlm"};
    return list;
}
