#pragma once
// A resource library (Lingpak_<locale>.so): a shared library holding no code, only a
// resource directory exported under one symbol. A library that opens stays loaded for
// the life of the process; opening the same file again gives the same object.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/accelerator_table.h"
#include "platform/resources/menu_template.h"
#include "platform/resources/resource_directory.h"
#include "platform/resources/resource_types.h"
#include "platform/resources/version_block.h"

class ResourceLibrary {
public:
    static constexpr const char* kDirectorySymbol = "VistrelResourceDirectory";

    // Loads the library at `path`. A file that is missing, cut short, no shared library,
    // or a shared library without a valid resource directory gives nullptr and a message
    // in `error`.
    static const ResourceLibrary* Open(const std::filesystem::path& path, std::string* error = nullptr);
    // Loads the library of an installed locale (InstalledLocales); any other name, for
    // example one read from a settings file that names no installed locale, is refused
    // before a path is built from it.
    static const ResourceLibrary* OpenInstalledLocale(const std::filesystem::path& installDir,
                                                      std::wstring_view locale, std::string* error = nullptr);

    // The library that the program's resource requests go to; set once at start-up.
    static void SetCurrent(const ResourceLibrary* library);
    static const ResourceLibrary* Current();
    // A string of the current library; empty when there is none or the id has no text.
    // Suits the core's string loader.
    static std::wstring LoadCurrentString(uint32_t id);

    const std::filesystem::path& Path() const { return m_path; }
    const ResourceDirectory& Directory() const { return m_directory; }

    // Raw bytes of a resource; empty when there is none.
    std::span<const uint8_t> FindResource(const ResKey& type, const ResKey& id) const;

    // A string by id: true and its text, or false and an empty text when it has none.
    bool LoadString(uint32_t id, std::wstring& text) const;
    std::wstring GetString(uint32_t id) const;
    std::optional<MenuTemplate> LoadMenu(const ResKey& id) const;
    std::optional<std::vector<AccelEntry>> LoadAccelerators(const ResKey& id) const;
    std::optional<VersionBlock> LoadVersionInfo(const ResKey& id = 1) const;

    std::span<const uint8_t> LoadDialogTemplate(const ResKey& id) const { return FindResource(RT_DIALOG, id); }
    std::span<const uint8_t> LoadDialogInit(const ResKey& id) const { return FindResource(RT_DLGINIT, id); }
    std::span<const uint8_t> LoadDialogLayout(const ResKey& id) const { return FindResource(RT_DIALOG_LAYOUT, id); }
    // A numbered vector icon is asked for by a value whose low 16 bits are its id.
    std::span<const uint8_t> LoadVectorIcon(const ResKey& id) const
    {
        return FindResource(RT_XAML, id.IsName() ? id : ResKey(id.Number() & 0xFFFFu));
    }
    std::span<const uint8_t> LoadCursorGroup(const ResKey& id) const { return FindResource(RT_GROUP_CURSOR, id); }
    std::span<const uint8_t> LoadCursorImage(const ResKey& id) const { return FindResource(RT_CURSOR, id); }
    std::span<const uint8_t> LoadIconGroup(const ResKey& id) const { return FindResource(RT_GROUP_ICON, id); }
    std::span<const uint8_t> LoadIconImage(const ResKey& id) const { return FindResource(RT_ICON, id); }
    std::span<const uint8_t> LoadBitmap(const ResKey& id) const { return FindResource(RT_BITMAP, id); }

    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

private:
    ResourceLibrary(std::filesystem::path path, ResourceDirectory directory);

    std::filesystem::path m_path;
    ResourceDirectory m_directory;
};
