/*
 * Keeps two replaceable loader functions, one for numbered strings and one for section and key
 * lookups, behind one shared mutex. A lookup copies the shared pointer under a shared lock and
 * calls the loader after the lock is gone, so a loader may itself look up or replace a loader
 * without deadlock, and a replaced loader lives until its running calls end. An exception from a
 * loader ends here and gives the same result as no loader.
 */
#include "core/res_string.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

using Loader = std::function<std::wstring(uint32_t)>;

std::shared_mutex& LoaderMutex()
{
    static std::shared_mutex m;
    return m;
}

std::shared_ptr<const Loader>& LoaderSlot()
{
    static std::shared_ptr<const Loader> slot;
    return slot;
}

std::shared_ptr<const LocalizedStringLoader>& LocalizedSlot()
{
    static std::shared_ptr<const LocalizedStringLoader> slot;
    return slot;
}

} // namespace

std::wstring LoadResString(uint32_t id)
{
    std::shared_ptr<const Loader> loader;
    {
        std::shared_lock lock(LoaderMutex());
        loader = LoaderSlot();
    }
    if (!loader || !*loader)
        return {};
    try {
        return (*loader)(id);
    } catch (...) {
        return {};
    }
}

void SetResStringLoader(std::function<std::wstring(uint32_t)> loader)
{
    // Allocated before the exclusive lock is taken; an empty function becomes a null slot.
    auto next = loader ? std::make_shared<const Loader>(std::move(loader)) : nullptr;
    std::unique_lock lock(LoaderMutex());
    LoaderSlot() = std::move(next);
}

std::wstring LoadLocalizedString(std::wstring_view section, std::wstring_view key, std::wstring_view def)
{
    std::shared_ptr<const LocalizedStringLoader> loader;
    {
        std::shared_lock lock(LoaderMutex());
        loader = LocalizedSlot();
    }
    if (!loader || !*loader)
        return std::wstring(def);
    try {
        return (*loader)(section, key, def);
    } catch (...) {
        return std::wstring(def);
    }
}

void SetLocalizedStringLoader(LocalizedStringLoader loader)
{
    auto next = loader ? std::make_shared<const LocalizedStringLoader>(std::move(loader)) : nullptr;
    std::unique_lock lock(LoaderMutex());
    LocalizedSlot() = std::move(next);
}
