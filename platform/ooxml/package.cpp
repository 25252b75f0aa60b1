/*
 * Reads a zip package into memory, lets callers look up and change its parts, types and
 * relationships, and writes it out as a new zip. Open and OpenBytes both end in Load, which checks
 * an entry against the limits before keeping it. Parts live in m_parts under a lower-cased name
 * without leading slashes, next to the spelling they came with; content types live in m_defaults
 * and m_overrides, also under lower-cased keys. Relationships aren't held apart: they're parsed
 * from the .rels part on each call and written back whole.
 */
#include "platform/ooxml/package.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ooxml {

// Folds A to Z only. Other bytes, UTF-8 among them, stay as they are and the locale plays no part,
// so keys don't depend on the machine's settings.
std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

namespace {

constexpr const char* kContentTypesName = "[Content_Types].xml";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string StripSlash(std::string_view name)
{
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return std::string(name);
}

// A part name as the conventions allow it: relative segments, no "." or ".." segment,
// no backslash, no empty segment, no control characters.
bool IsPlainName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.size() > 1024)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..")
            return false;
        start = end + 1;
    }
    // Unsigned, because with a signed char the bytes of UTF-8 names would be negative and fail the
    // test below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == ':' || c == 0x7F)
            return false;
    return true;
}

std::string Extension(std::string_view name)
{
    // A dot counts only in the last segment: word/_rels/document.xml.rels gives rels, while a.b/c
    // gives nothing.
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return LowerAscii(name.substr(dot + 1));
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

} // namespace

const Package::Part* Package::Find(std::string_view name) const
{
    auto it = m_parts.find(LowerAscii(StripSlash(name)));
    return it == m_parts.end() ? nullptr : &it->second;
}

Package::Part* Package::Find(std::string_view name)
{
    auto it = m_parts.find(LowerAscii(StripSlash(name)));
    return it == m_parts.end() ? nullptr : &it->second;
}

bool Package::Open(const fs::path& path, std::string* error, const PackageLimits& limits)
{
    // Emptied before anything can fail, so a failed Open doesn't leave the parts of a package read
    // earlier.
    m_parts.clear();
    m_defaults.clear();
    m_overrides.clear();
    {
        // Binary Office files (compound files) are reported, not read.
        std::ifstream in(path, std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        if (in.gcount() == 8 && std::string_view(magic, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
            SetError(error, "binary Office file, not read: " + path.string());
            return false;
        }
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        SetError(error, "not a package: " + path.string());
        return false;
    }
    std::error_code ec;
    const uint64_t archiveSize = std::filesystem::file_size(path, ec);
    // If the size can't be read, 0 is passed, and Load then refuses any entry that claims
    // compressed bytes.
    return Load(archive.get(), ec ? 0 : archiveSize, error, limits);
}

bool Package::OpenBytes(std::string_view bytes, std::string* error, const PackageLimits& limits)
{
    m_parts.clear();
    m_defaults.clear();
    m_overrides.clear();
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves ownership with the caller: libzip reads straight from bytes, which must stay
    // alive until the archive is discarded at the end of this function.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (!src) {
        zip_error_fini(&ze);
        SetError(error, "out of memory");
        return false;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &ze);
    zip_error_fini(&ze);
    if (!z) {
        // zip_open_from_source takes over src only when it succeeds, so it's freed here and not on
        // the path below.
        zip_source_free(src);
        SetError(error, "not a package");
        return false;
    }
    std::unique_ptr<zip_t, ZipCloser> archive(z);
    return Load(archive.get(), bytes.size(), error, limits);
}

// Goes through the entries once. Name, recorded sizes, ratio and duplicates are judged from the
// directory data first, and only then is the entry unpacked. The caller gets either the whole
// package or, after any refusal, an empty one.
bool Package::Load(zip_t* archive, uint64_t archiveSize, std::string* error, const PackageLimits& limits)
{
    auto fail = [&](std::string text) {
        m_parts.clear();
        m_defaults.clear();
        m_overrides.clear();
        SetError(error, std::move(text));
        return false;
    };
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || uint64_t(count) > limits.maxEntries)
        return fail("too many entries");
    uint64_t total = 0;
    std::string contentTypes;
    bool haveTypes = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail("unreadable entry");
        const std::string name = st.name;
        if (!name.empty() && name.back() == '/')
            continue;  // folder entry
        if (!IsPlainName(name))
            return fail("bad entry name: " + name);
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
            return fail("entry without size: " + name);
        if (st.size > limits.maxPartSize)
            return fail("part too large: " + name);
        // The part limit is checked first, so with limits far below 2^64 a huge recorded size
        // can't make this sum wrap before it is compared.
        total += st.size;
        if (total > limits.maxTotalSize)
            return fail("package too large");
        if (st.comp_size > archiveSize)
            return fail("damaged entry: " + name);  // claims more bytes than the archive holds
        // Entries up to 1 MiB skip the ratio test. The max avoids dividing by 0: 2 MiB recorded
        // from 0 bytes counts as a ratio of 2097152.
        if (st.size > (1u << 20) && st.size / std::max<uint64_t>(st.comp_size, 1) > limits.maxRatio)
            return fail("compression ratio too high: " + name);
        // Names that differ only in case collide. The content types entry never enters m_parts, so
        // haveTypes stands in for it here.
        const std::string key = LowerAscii(name);
        if (m_parts.count(key) || (key == LowerAscii(kContentTypesName) && haveTypes))
            return fail("duplicate part: " + name);

        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, zip_uint64_t(i), 0),
                                                               zip_fclose);
        if (!file)
            return fail("cannot read entry: " + name);
        // Read in pieces: the recorded size is only an upper bound until the bytes arrive.
        std::string bytes;
        char chunk[65536];
        // A call asks for no more than is left of st.size, so bytes can't outgrow the size already
        // checked: for 100000 bytes, at most 65536 first and then the rest. An early end or an
        // error gives n <= 0.
        while (bytes.size() < st.size) {
            const zip_int64_t n = zip_fread(file.get(), chunk, std::min<uint64_t>(sizeof chunk, st.size - bytes.size()));
            if (n <= 0)
                return fail("damaged entry: " + name);
            bytes.append(chunk, size_t(n));
        }
        // One more byte tells whether the data runs past its recorded size, which the loop above
        // would have cut off unseen.
        char extra;
        if (zip_fread(file.get(), &extra, 1) > 0)
            return fail("entry longer than recorded: " + name);

        if (key == LowerAscii(kContentTypesName)) {
            // Kept apart because Save builds this entry anew from the two maps; as a part it would
            // be added twice.
            contentTypes = std::move(bytes);
            haveTypes = true;
            continue;
        }
        m_parts[key] = Part{name, std::move(bytes), {}};
    }
    if (!haveTypes)
        return fail("no content types");
    ParseContentTypes(contentTypes);
    return true;
}

// XML that can't be parsed leaves both maps empty, and Load still succeeds. A repeated extension
// or part name keeps the last type read.
void Package::ParseContentTypes(std::string_view xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return;
    for (auto node : doc.document_element().children()) {
        const std::string_view tag = node.name();
        if (tag == "Default") {
            const std::string ext = LowerAscii(node.attribute("Extension").as_string());
            if (!ext.empty())
                m_defaults[ext] = node.attribute("ContentType").as_string();
        } else if (tag == "Override") {
            const std::string name = StripSlash(node.attribute("PartName").as_string());
            if (!name.empty())
                m_overrides[LowerAscii(name)] = {name, node.attribute("ContentType").as_string()};
        }
    }
}

std::string Package::ContentTypesXml() const
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto types = doc.append_child("Types");
    types.append_attribute("xmlns") = kTypesNs;
    for (const auto& [ext, type] : m_defaults) {
        auto d = types.append_child("Default");
        d.append_attribute("Extension") = ext.c_str();
        d.append_attribute("ContentType") = type.c_str();
    }
    for (const auto& [key, value] : m_overrides) {
        // SetOverrideContentType doesn't check that the part exists, so an override without one is
        // left out here and the list names no part the package lacks.
        if (!m_parts.count(key))
            continue;
        auto o = types.append_child("Override");
        o.append_attribute("PartName") = ("/" + value.first).c_str();
        o.append_attribute("ContentType") = value.second.c_str();
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

// Writes a complete new zip beside the target and renames it over the target as the last step, so
// an existing file stays untouched until the new one is finished.
bool Package::Save(const fs::path& path, std::string* error) const
{
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // The same directory means the same filesystem, which rename normally needs. For out.docx the
    // pattern is .out.docx.XXXXXX, and mkstemp writes its chosen letters into tmpl itself.
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        SetError(error, "cannot create a file in " + dir.string());
        return false;
    }
    ::close(fd);
    const fs::path temp = tmpl;
    auto fail = [&](std::string text) {
        std::error_code ec;
        fs::remove(temp, ec);
        SetError(error, std::move(text));
        return false;
    };

    int code = 0;
    zip_t* z = zip_open(temp.c_str(), ZIP_TRUNCATE, &code);
    if (!z)
        return fail("cannot write " + temp.string());
    // Content types first, as readers expect.
    std::vector<std::string> keep;  // buffers must live until zip_close
    // libzip keeps only a pointer to the buffer. The reserve stops the strings from moving, and
    // the part bytes stay put because this method changes no part.
    keep.reserve(m_parts.size() + 1);
    keep.push_back(ContentTypesXml());
    auto addBuffer = [&](const std::string& name, const std::string& bytes) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src)
            return false;
        // A successful add hands src to the archive, so it's freed only on failure.
        if (zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            return false;
        }
        return true;
    };
    bool ok = addBuffer(kContentTypesName, keep.back());
    for (const auto& [key, part] : m_parts) {
        if (!ok)
            break;
        if (!part.file.empty()) {
            std::error_code ec;
            // The contents of a file-backed part are read when zip_close runs, so the file must
            // stay in place until then. Checking now catches a vanished file before the archive is
            // written.
            if (!fs::is_regular_file(part.file, ec)) {
                ok = false;
                break;
            }
            zip_source_t* src = zip_source_file(z, part.file.c_str(), 0, -1);
            if (!src || zip_file_add(z, part.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
                if (src)
                    zip_source_free(src);
                ok = false;
                break;
            }
            // Media is compressed already.
            zip_set_file_compression(z, zip_get_num_entries(z, 0) - 1, ZIP_CM_STORE, 0);
        } else {
            ok = addBuffer(part.name, part.bytes);
        }
    }
    if (!ok) {
        zip_discard(z);
        return fail("cannot add a part");
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        return fail("cannot write " + path.string());
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        return fail("cannot replace " + path.string() + ": " + ec.message());
    return true;
}

bool Package::HasPart(std::string_view name) const { return Find(name) != nullptr; }

std::optional<std::string> Package::ReadPart(std::string_view name) const
{
    const Part* p = Find(name);
    if (!p)
        return std::nullopt;
    if (p->file.empty())
        return p->bytes;
    std::ifstream in(p->file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Package::PartName(std::string_view name) const
{
    const Part* p = Find(name);
    return p ? p->name : std::string();
}

std::vector<std::string> Package::PartNames() const
{
    std::vector<std::string> names;
    for (const auto& [key, part] : m_parts)
        names.push_back(part.name);
    return names;
}

void Package::WritePart(std::string_view name, std::string bytes, std::string_view contentType)
{
    const std::string plain = StripSlash(name);
    const std::string key = LowerAscii(plain);
    auto it = m_parts.find(key);
    if (it != m_parts.end()) {
        // An existing part keeps its stored spelling and, with no type given, its content type.
        // Clearing file matters: ReadPart and Save take the file instead of bytes whenever a path
        // is set.
        it->second.bytes = std::move(bytes);
        it->second.file.clear();
    } else {
        m_parts[key] = Part{plain, std::move(bytes), {}};
    }
    if (!contentType.empty())
        SetOverrideContentType(plain, contentType);
}

// Stores only the path; nothing is read or checked here. The file must still exist when ReadPart
// or Save is called.
void Package::AddPartFromFile(std::string_view name, const fs::path& file, std::string_view contentType)
{
    const std::string plain = StripSlash(name);
    m_parts[LowerAscii(plain)] = Part{plain, {}, file};
    if (!contentType.empty())
        SetOverrideContentType(plain, contentType);
}

bool Package::RemovePart(std::string_view name)
{
    const std::string key = LowerAscii(StripSlash(name));
    if (!m_parts.erase(key))
        return false;
    // The part's type and its own relationships go with it: removing word/header1.xml also drops
    // word/_rels/header1.xml.rels. Relationships of other parts that point at it are left alone.
    m_overrides.erase(key);
    m_parts.erase(LowerAscii(RelationshipsPartOf(StripSlash(name))));
    return true;
}

// Copies the bytes or the file path and carries the type across, but not the part's relationships;
// a caller that needs those must copy them too.
bool Package::CopyPart(const Package& from, std::string_view fromName, std::string_view toName)
{
    const Part* p = from.Find(fromName);
    if (!p)
        return false;
    const std::string plain = StripSlash(toName);
    m_parts[LowerAscii(plain)] = Part{plain, p->bytes, p->file};
    const std::string key = LowerAscii(StripSlash(fromName));
    auto ov = from.m_overrides.find(key);
    if (ov != from.m_overrides.end())
        SetOverrideContentType(plain, ov->second.second);
    else {
        // Without an override the type hangs on the extension. The default is copied only if this
        // package has none for it, so types already in use here don't change.
        const std::string ext = Extension(plain);
        auto d = from.m_defaults.find(Extension(fromName));
        if (!ext.empty() && d != from.m_defaults.end() && !m_defaults.count(ext))
            m_defaults[ext] = d->second;
    }
    return true;
}

// Nothing is reserved: until a part is added under the returned name, the next call returns the
// same one. Gaps are filled, so with 1 and 3 taken the number is 2.
std::string Package::UniquePartName(std::string_view stem, std::string_view extension) const
{
    for (int n = 1;; ++n) {
        std::string name = std::string(stem) + std::to_string(n) + std::string(extension);
        if (!HasPart(name))
            return name;
    }
}

std::string Package::ContentType(std::string_view name) const
{
    const std::string key = LowerAscii(StripSlash(name));
    auto ov = m_overrides.find(key);
    if (ov != m_overrides.end())
        return ov->second.second;
    auto d = m_defaults.find(Extension(key));
    return d == m_defaults.end() ? std::string() : d->second;
}

void Package::SetDefaultContentType(std::string_view extension, std::string_view type)
{
    m_defaults[LowerAscii(extension)] = std::string(type);
}

void Package::SetOverrideContentType(std::string_view name, std::string_view type)
{
    const std::string plain = StripSlash(name);
    m_overrides[LowerAscii(plain)] = {plain, std::string(type)};
}

// word/document.xml gives word/_rels/document.xml.rels. An empty source stands for the package
// itself and gives _rels/.rels.
std::string Package::RelationshipsPartOf(std::string_view source)
{
    const std::string plain = StripSlash(source);
    const size_t slash = plain.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + plain + ".rels";
    return plain.substr(0, slash) + "/_rels/" + plain.substr(slash + 1) + ".rels";
}

std::string Package::ResolveTarget(std::string_view source, std::string_view target)
{
    std::vector<std::string> segs;
    std::string_view rest = target;
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    } else {
        const std::string plain = StripSlash(source);
        size_t start = 0;
        // Collects the source's folders; what follows the last slash is the file name and is left
        // out. For word/document.xml that leaves word, which ../media/a.png then takes off, giving
        // media/a.png.
        for (size_t slash; (slash = plain.find('/', start)) != std::string::npos; start = slash + 1)
            segs.push_back(plain.substr(start, slash - start));
    }
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view seg = rest.substr(start, end - start);
        if (seg == "..") {
            // A target that climbs above the root has no name in the package, so the result is
            // empty.
            if (segs.empty())
                return {};
            segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.emplace_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segs)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

std::vector<Relationship> Package::Relationships(std::string_view source) const
{
    std::vector<Relationship> rels;
    const auto xml = ReadPart(RelationshipsPartOf(source));
    if (!xml)
        return rels;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml->data(), xml->size()))
        return rels;
    for (auto node : doc.document_element().children("Relationship")) {
        Relationship r;
        r.id = node.attribute("Id").as_string();
        r.type = node.attribute("Type").as_string();
        r.target = node.attribute("Target").as_string();
        r.external = std::string_view(node.attribute("TargetMode").as_string()) == "External";
        rels.push_back(std::move(r));
    }
    return rels;
}

// Replaces the whole .rels part, so the list passed in must include the entries that are to stay.
void Package::SetRelationships(std::string_view source, const std::vector<Relationship>& rels)
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = doc.append_child("Relationships");
    root.append_attribute("xmlns") = kRelsNs;
    for (const auto& r : rels) {
        auto n = root.append_child("Relationship");
        n.append_attribute("Id") = r.id.c_str();
        n.append_attribute("Type") = r.type.c_str();
        n.append_attribute("Target") = r.target.c_str();
        if (r.external)
            n.append_attribute("TargetMode") = "External";
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    // A .rels part gets its type from this default, so one written into a package that had none is
    // still typed.
    SetDefaultContentType("rels", "application/vnd.openxmlformats-package.relationships+xml");
    WritePart(RelationshipsPartOf(source), out.str());
}

std::string Package::AddRelationship(std::string_view source, std::string_view type, std::string_view target,
                                     bool external)
{
    auto rels = Relationships(source);
    std::string id;
    // Takes the lowest free number: with rId1 and rId3 present the new one is rId2. A relationship
    // with the same type and target isn't reused; a second one is added.
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        bool used = false;
        for (const auto& r : rels)
            used = used || r.id == id;
        if (!used)
            break;
    }
    rels.push_back(Relationship{id, std::string(type), std::string(target), external});
    SetRelationships(source, rels);
    return id;
}

// Takes the first internal relationship of the matching type from the package's own list. Whether
// the part it names exists isn't checked.
std::string Package::MainPart() const
{
    for (const auto& r : Relationships(""))
        if (r.type == reltype::kOfficeDocument && !r.external)
            return ResolveTarget("", r.target);
    return {};
}

} // namespace ooxml
