#pragma once
// The recent-folders list and its store. The per-user registry section "RecentFolders"
// is kept as the section of that name in an INI file of the user-data folder; values
// are "0", "1", ... in list order.
#include <functional>
#include <list>
#include <string>
#include <vector>

// The stand-in of a registry key: an INI file and a section in it.
struct RegistryKey {
    std::wstring filePath;
    std::wstring section;
    bool IsOpen() const { return !filePath.empty(); }
};

class PersistentStringList : public std::list<std::wstring> {
public:
    PersistentStringList() = default;
    explicit PersistentStringList(RegistryKey key) : m_key(std::move(key)) {}
    virtual ~PersistentStringList() = default;

    const RegistryKey& GetKey() const { return m_key; }
    void SetKey(RegistryKey key) { m_key = std::move(key); }
    void CloseKey() { m_key = RegistryKey{}; }

    // Replaces the stored values by the elements; false when the list is empty, there is
    // no key, or a value could not be written.
    bool SaveToRegistry();
    // Calls callback(name, data) for every value of the key in stored order; an empty
    // callback throws std::bad_function_call.
    void _ForEachValue(const std::function<void(const std::wstring&, const std::wstring&)>& callback) const;
    void _DeleteValues(const std::vector<std::wstring>& names);

private:
    RegistryKey m_key;
};
