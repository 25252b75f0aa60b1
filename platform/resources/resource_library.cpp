/*
 * Opens ELF shared libraries as containers of resource data and answers lookups by type and id.
 * Opening goes from checks on the file itself, through the dynamic loader, to parsing the bytes
 * behind one exported symbol; the typed loaders search that parsed directory and pass what they
 * find to the matching parser. Opened objects sit in a registry keyed by loader handle and guarded
 * by a mutex. The current library is a separate atomic pointer, and the static string lookup gives
 * no text until it is set.
 */
#include "platform/resources/resource_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "platform/resources/installed_locales.h"
#include "platform/resources/string_block.h"
#include "platform/win32/unicode.h"

namespace {

// Points at a library without owning it. The release store pairs with the acquire load, so a
// thread that sees the pointer also sees the finished object behind it.
std::atomic<const ResourceLibrary*> g_current{nullptr};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

// Loaded libraries by their loader handle. Never freed: the libraries stay mapped until
// the process ends, and so do the views into them.
std::map<void*, const ResourceLibrary*>& Registry()
{
    static auto* r = new std::map<void*, const ResourceLibrary*>;
    return *r;
}

// Returns false so that a check can report and fail in one statement; callers that return a
// pointer ignore the result.
bool LibraryFail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

template <class Ehdr, class Phdr>
bool CheckSegments(std::ifstream& in, uint64_t fileSize, const std::filesystem::path& path, std::string* error)
{
    Ehdr eh;
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh))
        return LibraryFail(error, "Resource library is truncated: " + path.string());
    // e_phoff is tested first so that the subtraction cannot wrap. With a 1000-byte file, a table
    // at 64 and 56-byte entries, 936 / 56 leaves room for 16 headers, so a count of 17 is refused.
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phoff > fileSize ||
        (fileSize - eh.e_phoff) / sizeof(Phdr) < eh.e_phnum)
        return LibraryFail(error, "Resource library is truncated or damaged: " + path.string());
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Phdr ph;
        in.seekg(std::streamoff(eh.e_phoff + uint64_t(i) * sizeof(Phdr)));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph))
            return LibraryFail(error, "Resource library is truncated: " + path.string());
        // Only p_filesz counts, since the loader fills the rest of a segment's memory with zeros.
        // A segment at 4096 with 1000 file bytes needs a file of at least 5096.
        if (ph.p_type == PT_LOAD && (ph.p_offset > fileSize || fileSize - ph.p_offset < ph.p_filesz))
            return LibraryFail(error, "Resource library is truncated: " + path.string());
    }
    return true;
}

// The loader maps segments past the end of a cut-short file and faults on first touch;
// so every loaded segment must lie inside the file before it is opened.
bool CheckElfFile(const std::filesystem::path& path, std::string* error)
{
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in)
        return LibraryFail(error, "Resource library cannot be read: " + path.string());
    // These bytes have the same layout in both ELF classes, so they are read first to learn which
    // header type fits. A file shorter than 16 bytes fails here too.
    unsigned char ident[EI_NIDENT] = {};
    if (!in.read(reinterpret_cast<char*>(ident), EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return LibraryFail(error, "Resource library is not a shared library: " + path.string());
    if (ident[EI_CLASS] == ELFCLASS64)
        return CheckSegments<Elf64_Ehdr, Elf64_Phdr>(in, size, path, error);
    if (ident[EI_CLASS] == ELFCLASS32)
        return CheckSegments<Elf32_Ehdr, Elf32_Phdr>(in, size, path, error);
    return LibraryFail(error, "Resource library is not a shared library: " + path.string());
}

} // namespace

ResourceLibrary::ResourceLibrary(std::filesystem::path path, ResourceDirectory directory)
    : m_path(std::move(path)), m_directory(std::move(directory))
{
}

const ResourceLibrary* ResourceLibrary::Open(const std::filesystem::path& given, std::string* error)
{
    if (given.empty()) {
        LibraryFail(error, "Resource library not found: no path given");
        return nullptr;
    }
    std::error_code ec;
    // An absolute path, so the loader never searches its own folders for the name.
    std::filesystem::path path = std::filesystem::absolute(given, ec);
    if (ec || !std::filesystem::exists(path, ec)) {
        LibraryFail(error, "Resource library not found: " + given.string());
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        LibraryFail(error, "Resource library is not a file: " + given.string());
        return nullptr;
    }
    if (!CheckElfFile(path, error))
        return nullptr;

    // Held until return, so that load, lookup and insertion are one step: two threads opening the
    // same file cannot both miss the registry and build two objects.
    std::lock_guard lock(RegistryMutex());
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        LibraryFail(error, "Resource library load failure: " + path.string() + ": " + (why ? why : "unknown error"));
        return nullptr;
    }
    auto& registry = Registry();
    // The loader gives the same handle for a file it already holds, so this finds the earlier
    // object even when the path is spelled differently. Path() keeps the first spelling.
    if (auto it = registry.find(handle); it != registry.end()) {
        dlclose(handle); // drop the extra reference; the first one stays
        return it->second;
    }

    // For failures after the load: gives back the reference just taken.
    auto reject = [&](std::string why) -> const ResourceLibrary* {
        dlclose(handle);
        LibraryFail(error, "Resource library " + path.string() + " is not usable: " + why);
        return nullptr;
    };
    dlerror();
    void* symbol = dlsym(handle, kDirectorySymbol);
    if (!symbol)
        return reject("it holds no resource directory");
    // dlsym gives only an address. The symbol table entry from dladdr1 adds the exported object's
    // size, which bounds what the parser may read; a size of 0 gives no bound and is refused.
    Dl_info info;
    void* extra = nullptr;
    if (!dladdr1(symbol, &info, &extra, RTLD_DL_SYMENT) || !extra)
        return reject("the size of its resource directory is unknown");
    const auto* entry = static_cast<const ElfW(Sym)*>(extra);
    if (entry->st_size == 0)
        return reject("the size of its resource directory is unknown");
    std::string why;
    auto directory = ResourceDirectory::Parse(
        std::span<const uint8_t>(static_cast<const uint8_t*>(symbol), size_t(entry->st_size)), &why);
    if (!directory)
        return reject(why);

    auto* library = new ResourceLibrary(path, std::move(*directory));
    registry.emplace(handle, library);
    return library;
}

const ResourceLibrary* ResourceLibrary::OpenInstalledLocale(const std::filesystem::path& installDir,
                                                            std::wstring_view locale, std::string* error)
{
    if (!InstalledLocales::IsValidName(locale)) {
        LibraryFail(error, "Not a locale name: \"" + Unicode::ToUtf8(locale) + "\"");
        return nullptr;
    }
    // Find answers with the installed spelling, so "EN-us" becomes "en-US" before the path is
    // built.
    auto name = InstalledLocales::Find(installDir, locale);
    if (!name) {
        LibraryFail(error, "Locale " + Unicode::ToUtf8(locale) + " is not installed in " +
                        InstalledLocales::LocaleRoot(installDir).string());
        return nullptr;
    }
    return Open(*InstalledLocales::LibraryPath(installDir, *name), error);
}

void ResourceLibrary::SetCurrent(const ResourceLibrary* library)
{
    g_current.store(library, std::memory_order_release);
}

const ResourceLibrary* ResourceLibrary::Current()
{
    return g_current.load(std::memory_order_acquire);
}

std::wstring ResourceLibrary::LoadCurrentString(uint32_t id)
{
    // Read once, so a SetCurrent on another thread cannot come between the test and the use.
    const ResourceLibrary* library = Current();
    return library ? library->GetString(id) : std::wstring();
}

std::span<const uint8_t> ResourceLibrary::FindResource(const ResKey& type, const ResKey& id) const
{
    auto found = m_directory.Find(type, id);
    return found ? *found : std::span<const uint8_t>();
}

bool ResourceLibrary::LoadString(uint32_t id, std::wstring& text) const
{
    // Cleared first so that each failing return leaves an empty text, whatever the caller passed
    // in.
    text.clear();
    if (id > 0xFFFF)
        return false;
    auto block = m_directory.Find(RT_STRING, ResKey(StringBlock::BlockOf(id)));
    if (!block)
        return false;
    // A block can exist while this id's entry in it has no text.
    auto units = StringBlock::Entry(*block, StringBlock::IndexOf(id));
    if (!units)
        return false;
    text = Unicode::FromUtf16(*units);
    return true;
}

std::wstring ResourceLibrary::GetString(uint32_t id) const
{
    std::wstring text;
    LoadString(id, text);
    return text;
}

std::optional<MenuTemplate> ResourceLibrary::LoadMenu(const ResKey& id) const
{
    auto bytes = m_directory.Find(RT_MENU, id);
    return bytes ? MenuTemplate::Parse(*bytes) : std::nullopt;
}

std::optional<std::vector<AccelEntry>> ResourceLibrary::LoadAccelerators(const ResKey& id) const
{
    auto bytes = m_directory.Find(RT_ACCELERATOR, id);
    return bytes ? AcceleratorTable::Parse(*bytes) : std::nullopt;
}

std::optional<VersionBlock> ResourceLibrary::LoadVersionInfo(const ResKey& id) const
{
    auto bytes = m_directory.Find(RT_VERSION, id);
    return bytes ? VersionBlock::Parse(*bytes) : std::nullopt;
}
