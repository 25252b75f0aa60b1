// The deck: parts, relationships, slides, joining, saving.
#include "platform/ooxml/presentation/presentation_impl.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <set>
#include <sstream>

namespace ooxml::pptx {

namespace {

constexpr const char* kMainPptx = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
constexpr const char* kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr const char* kTagsType = "application/vnd.openxmlformats-officedocument.presentationml.tags+xml";

// The folder of a part name without its trailing slash: "ppt/slides/slide1.xml" gives
// "ppt/slides". A name without a slash lies at the package root and gives an empty string.
std::string Dir(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

} // namespace

// A relative target from source's folder to part.
std::string RelativeTarget(const std::string& source, const std::string& part)
{
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        size_t start = 0;
        // An empty string yields no pieces at all, so a source at the package root has an empty
        // folder list and its targets get no "../".
        while (start <= s.size() && !s.empty()) {
            size_t end = s.find('/', start);
            if (end == std::string::npos)
                end = s.size();
            out.push_back(s.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    const auto from = split(Dir(source));
    const auto to = split(part);
    size_t common = 0;
    // The bound on the target list keeps its last piece, the file name, out of the shared prefix.
    // Without it the result could lose the name of the part.
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string out;
    // One step up for each folder of the source that is not shared. From "ppt/slides/slide1.xml"
    // to "ppt/media/a.png" the lists share "ppt", so common is 1 and the result is
    // "../media/a.png".
    for (size_t i = common; i < from.size(); ++i)
        out += "../";
    for (size_t i = common; i < to.size(); ++i)
        out += (i > common ? "/" : "") + to[i];
    return out;
}

namespace {

// One FNV-1a pass, xor first and then multiply, with the starting value left to the caller so that
// HashKey can run it twice with different seeds.
uint64_t Fnv(std::string_view bytes, uint64_t h)
{
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A content key made of the length and two hashes from different seeds. Media and masters with
// equal keys are taken as the same without comparing their bytes, so the key must stay wide enough
// to make chance matches negligible.
std::string HashKey(std::string_view bytes)
{
    const uint64_t a = Fnv(bytes, 14695981039346656037ull);
    const uint64_t b = Fnv(bytes, 0x9E3779B97F4A7C15ull);
    return std::to_string(bytes.size()) + ":" + std::to_string(a) + ":" + std::to_string(b);
}

// The extension in lower case with its dot, such as ".png". A dot before the last slash belongs to
// a folder name, so "a.b/c" has no extension and gives an empty string.
std::string ExtOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return LowerAscii(name.substr(dot));
}

// "ppt/slides/slide12.xml" -> "ppt/slides/slide".
std::string StemOf(const std::string& name)
{
    std::string base = name.substr(0, name.size() - ExtOf(name).size());
    // The number goes so that UniqueName can put its own in its place; otherwise a copy of
    // "slide12" would become "slide121" rather than the next free "slide" number.
    while (!base.empty() && base.back() >= '0' && base.back() <= '9')
        base.pop_back();
    return base;
}

// Raw format adds no indentation, which would otherwise put white space into the parts. The
// declaration is written by hand because the default parse flags used in Doc do not keep the one
// from the source.
std::string Serialize(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + out.str();
}

} // namespace

// ---------------------------------------------------------------- text helpers

std::string Utf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = uint32_t(wc);
        // Surrogates and values above U+10FFFF have no valid UTF-8 form, so each becomes the
        // replacement character U+FFFD instead of spoiling the XML it is written to.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits. The euro sign U+20AC splits into 2, 0x02 and
            // 0x2C, which gives E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 without failing: a byte that cannot start a sequence, or a sequence that is cut
// short, gives one U+FFFD, and reading resumes at the very next byte. The bytes C3 28 therefore
// become U+FFFD and "(", so the intact character after the damage is kept.
std::wstring Wide(std::string_view s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte gives the top bits and each following byte six more. For C3 A9, cp
            // starts as 3 and ends as 3 * 64 + 0x29 = 0xE9.
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        }
        if (bad) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += wchar_t(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// Compares character by character with the lower-case mapping of the current C locale. Since the
// lengths must match first, spellings that differ in length are not equal even where a language
// would treat them so.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

// Maps one character to one character, so the length does not change and positions in the result
// match positions in the text.
std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = wchar_t(std::towupper(wint_t(c)));
    return out;
}

// Inserts a child where the schema's fixed element sequence wants it, as readers may reject a part
// with its children out of order. The caller passes that sequence in order; the new element goes
// before the first child that ranks after it, and behind siblings of its own name.
pugi::xml_node InsertOrdered(pugi::xml_node parent, const char* name, std::initializer_list<const char*> order)
{
    auto rank = [&](std::string_view n) {
        int i = 0;
        for (const char* o : order) {
            if (n == o)
                return i;
            ++i;
        }
        // Children that are not in the list rank -1 and are passed over, apart from p:extLst
        // below, which the schema puts last.
        return -1;
    };
    const int mine = rank(name);
    for (auto c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const int r = rank(c.name());
        // Adding p:notesMasterIdLst (rank 1) to a parent that holds p:sldMasterIdLst (0) and
        // p:sldSz (4) passes the first and inserts before the second.
        if (r > mine || (r < 0 && std::string_view(c.name()) == "p:extLst"))
            return parent.insert_child_before(name, c);
    }
    return parent.append_child(name);
}

// Returns the first child of that name if there is one, so repeated calls do not create a second
// list.
pugi::xml_node ChildOrAdd(pugi::xml_node parent, const char* name, std::initializer_list<const char*> order)
{
    if (auto c = parent.child(name))
        return c;
    return InsertOrdered(parent, name, order);
}

// ---------------------------------------------------------------- parts

pugi::xml_document& Presentation::Impl::Doc(const std::string& part)
{
    // Keys are lower case because part names compare without regard to case; two spellings of one
    // name must share one tree, or edits made through one would be lost to the other.
    const std::string key = LowerAscii(part);
    auto it = docs.find(key);
    if (it != docs.end())
        return *it->second;
    auto doc = std::make_unique<pugi::xml_document>();
    // White space that is the sole content of an element is kept, so a text run holding just a
    // space survives loading and saving. A part that does not exist gives an empty document, which
    // Flush does not write.
    if (auto bytes = pkg.ReadPart(part))
        doc->load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    auto& ref = *doc;
    // The tree lives on the heap and the cache holds a pointer to it, so the returned reference
    // stays valid while further parts are loaded. From here on this tree, not the bytes in the
    // package, is the current state of the part until Flush.
    docs[key] = std::move(doc);
    return ref;
}

bool Presentation::Impl::HasDoc(const std::string& part) const { return docs.count(LowerAscii(part)) != 0; }

// The cached tree and relationships must go together with the part. If they stayed, a later part
// given the same name would be served the old content by Doc and Rels.
void Presentation::Impl::DropPart(const std::string& part)
{
    docs.erase(LowerAscii(part));
    rels.erase(LowerAscii(part));
    pkg.RemovePart(part);
}

// The editable relationship list of a part, read from the package on first use and cached. Changes
// reach the package when Flush runs, so code that reads the package directly does not see them
// before that.
std::vector<Relationship>& Presentation::Impl::Rels(const std::string& part)
{
    const std::string key = LowerAscii(part);
    auto it = rels.find(key);
    if (it != rels.end())
        return it->second;
    return rels[key] = pkg.Relationships(part);
}

std::string Presentation::Impl::NewRelId(const std::string& source)
{
    std::set<std::string> used;
    for (const auto& r : Rels(source))
        used.insert(r.id);
    // The search starts just past the number of ids, which is usually free at once. With rId1 and
    // rId3 in use it tries rId3, finds it taken and returns rId4.
    for (size_t n = used.size() + 1;; ++n) {
        std::string id = "rId" + std::to_string(n);
        if (!used.count(id))
            return id;
    }
}

// For an internal relationship targetPart is a full part name and is stored relative to the folder
// of source; an external target is stored as given. The returned id is what the XML of source must
// refer to.
std::string Presentation::Impl::AddRel(const std::string& source, const std::string& type,
                                       const std::string& targetPart, bool external)
{
    Relationship r;
    r.id = NewRelId(source);
    r.type = type;
    r.target = external ? targetPart : RelativeTarget(source, targetPart);
    r.external = external;
    Rels(source).push_back(r);
    return r.id;
}

// Follows a relationship id to a full part name. An unknown id and an external target both give an
// empty string, but for the external one type is still filled in.
std::string Presentation::Impl::TargetOf(const std::string& source, std::string_view id, std::string* type)
{
    for (const auto& r : Rels(source))
        if (r.id == id) {
            if (type)
                *type = r.type;
            return r.external ? std::string() : Package::ResolveTarget(source, r.target);
        }
    return {};
}

// The first internal relationship of the wanted type decides. That suits links a part has once,
// such as a slide's layout, a layout's master or a master's theme.
std::string Presentation::Impl::RelTypeTo(const std::string& source, const std::string& targetType)
{
    for (const auto& r : Rels(source))
        if (r.type == targetType && !r.external)
            return Package::ResolveTarget(source, r.target);
    return {};
}

std::string Presentation::Impl::UniqueName(const std::string& stem, const std::string& ext)
{
    // The counter is kept per stem and extension and goes on from the last number handed out, so
    // adding many parts does not search from 1 each time. HasPart still decides, which skips names
    // the package came with: with image1.png and image2.png present, the first result is
    // image3.png.
    int& n = nameCounters[LowerAscii(stem + ext)];
    for (;;) {
        std::string name = stem + std::to_string(++n) + ext;
        if (!pkg.HasPart(name))
            return name;
    }
}

void Presentation::Impl::NewPart(const std::string& name, std::string bytes, const std::string& contentType)
{
    pkg.WritePart(name, std::move(bytes), contentType);
}

// Stores media once per content: bytes that the deck already holds give back the name of the
// existing part. The extension is expected in lower case with its dot, as ExtOf returns it,
// because it is compared and looked up in that form.
std::string Presentation::Impl::MediaPart(const std::string& bytes, const std::string& ext,
                                          const std::filesystem::path& file)
{
    // The index is built on the first call, as it means reading and hashing every media part; a
    // deck that gets no media added does not pay for it.
    if (!mediaIndexed) {
        mediaIndexed = true;
        for (const auto& name : pkg.PartNames())
            if (LowerAscii(name).rfind("ppt/media/", 0) == 0)
                if (auto b = pkg.ReadPart(name))
                    mediaByHash.emplace(HashKey(*b), name);
    }
    const std::string key = HashKey(bytes);
    auto it = mediaByHash.find(key);
    // A part in the index may have been removed since it was indexed, so its presence is checked
    // before its name is reused.
    if (it != mediaByHash.end() && pkg.HasPart(it->second))
        return it->second;
    const bool isImage = ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".bmp";
    const std::string name = UniqueName(isImage ? "ppt/media/image" : "ppt/media/media", ext);
    // Held in memory: the file may be gone by the time the deck is saved.
    (void)file;
    pkg.WritePart(name, bytes);
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"},       {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},       {".bmp", "image/bmp"},         {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},       {".mov", "video/quicktime"},   {".wmv", "video/x-ms-wmv"},
        {".avi", "video/x-msvideo"}, {".mpg", "video/mpeg"},        {".mpeg", "video/mpeg"},
        {".webm", "video/webm"},     {".ogv", "video/ogg"},         {".mkv", "video/x-matroska"}};
    auto t = types.find(ext);
    const std::string ct = t != types.end() ? t->second : "application/octet-stream";
    // The order matters: a default for the extension is set where the package gives no type, and
    // an override follows where the type it gives differs. A default that exists already is left
    // alone, since other parts with that extension rely on it.
    if (pkg.ContentType(name).empty())
        pkg.SetDefaultContentType(ext.substr(1), ct);
    if (pkg.ContentType(name) != ct)
        pkg.SetOverrideContentType(name, ct);
    mediaByHash[key] = name;
    return name;
}

// ---------------------------------------------------------------- loading

bool Presentation::Impl::Load(std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // The main part is found through the package's own relationship and not by a fixed name, since
    // its name is free under the conventions.
    presPart = pkg.MainPart();
    if (presPart.empty() || !pkg.HasPart(presPart))
        return fail("not a presentation");
    // Plain decks, shows and templates have "presentationml" in their main content type, and
    // macro-enabled ones have "powerpoint". A Word or Excel file also has a main part but is
    // turned away here.
    const std::string ct = pkg.ContentType(presPart);
    if (ct.find("presentationml") == std::string::npos && ct.find("powerpoint") == std::string::npos)
        return fail("not a presentation");
    auto& doc = Doc(presPart);
    auto root = doc.child("p:presentation");
    if (!root)
        return fail("not a presentation");
    if (auto sz = root.child("p:sldSz")) {
        // Sizes are stored in EMU and kept in points, so a width of 12192000 becomes 960. Values
        // that are missing, below one point or absurdly large leave the default size in place.
        const double cx = sz.attribute("cx").as_double() / kEmuPerPoint;
        const double cy = sz.attribute("cy").as_double() / kEmuPerPoint;
        if (cx >= 1 && cy >= 1 && cx < 1e5 && cy < 1e5) {
            slideW = cx;
            slideH = cy;
        }
    }
    slides.clear();
    std::set<uint32_t> ids;
    std::set<std::string> parts;
    for (auto sid = root.child("p:sldIdLst").child("p:sldId"); sid;) {
        // The next entry is fetched before this one may be removed, because a removed node can no
        // longer lead to its sibling.
        auto next = sid.next_sibling("p:sldId");
        std::string type;
        const std::string part = TargetOf(presPart, sid.attribute("r:id").as_string(), &type);
        const uint32_t id = sid.attribute("id").as_uint();
        // Entries that name no slide, or a slide twice, are dropped.
        if (part.empty() || type != rel::kSlide || !pkg.HasPart(part) || parts.count(LowerAscii(part)) ||
            !Doc(part).child("p:sld").child("p:cSld").child("p:spTree")) {
            sid.parent().remove_child(sid);
            sid = next;
            continue;
        }
        parts.insert(LowerAscii(part));
        auto s = std::make_unique<SlideData>();
        s->part = part;
        s->id = id;
        // The format allows slide ids from 256 up to 2147483647. Of two entries with the same id,
        // the first keeps it.
        if (id < 256 || id >= 2147483648u || ids.count(id))
            s->id = 0;  // renumbered below
        else
            ids.insert(id);
        slides.push_back(std::move(s));
        sid = next;
    }
    for (auto& s : slides)
        if (s->id == 0) {
            s->id = NextSlideId();
            ids.insert(s->id);
        }
    // Must come after the main part is cached and before any slide is inserted, as it fills the
    // tables in which the joining code looks for a matching master.
    IndexMasters();
    return true;
}

// One above the highest id in use; since the start is 255, a deck without slides begins at 256,
// the lowest value the format allows.
uint32_t Presentation::Impl::NextSlideId() const
{
    uint32_t max = 255;
    for (const auto& s : slides)
        max = std::max(max, s->id);
    return max + 1;
}

// Masters of this deck by content, with their layouts in list order.
void Presentation::Impl::IndexMasters()
{
    auto relsOf = [this](const std::string& p) { return Rels(p); };
    auto root = Doc(presPart).child("p:presentation");
    for (auto m = root.child("p:sldMasterIdLst").child("p:sldMasterId"); m; m = m.next_sibling("p:sldMasterId")) {
        // Masters and layouts draw their ids from one common range, so the counter is pushed past
        // both kinds, here and in the loop over the layouts below.
        nextMasterId = std::max<uint32_t>(nextMasterId, m.attribute("id").as_uint() + 1);
        const std::string part = TargetOf(presPart, m.attribute("r:id").as_string());
        if (part.empty() || !pkg.HasPart(part))
            continue;
        auto& md = Doc(part);
        std::vector<std::string> layouts;
        for (auto l = md.child("p:sldMaster").child("p:sldLayoutIdLst").child("p:sldLayoutId"); l;
             l = l.next_sibling("p:sldLayoutId")) {
            nextMasterId = std::max<uint32_t>(nextMasterId, l.attribute("id").as_uint() + 1);
            layouts.push_back(TargetOf(part, l.attribute("r:id").as_string()));
        }
        // The position in this list is what pairs a layout of an equal master in another file with
        // the one here, so entries are stored even when their target is empty; leaving one out
        // would shift all that follow.
        layoutsOfMaster[LowerAscii(part)] = layouts;
        // emplace keeps the first of several equal masters, which is then the one that inserted
        // slides share.
        masterBySig.emplace(MasterSignature(pkg, part, relsOf), part);
    }
    if (auto nm = root.child("p:notesMasterIdLst").child("p:notesMasterId"))
        dstNotesMaster = TargetOf(presPart, nm.attribute("r:id").as_string());
}

// A master's content: its bytes, its layouts', its theme's and their media, by value.
std::string Presentation::Impl::MasterSignature(
    const Package& src, const std::string& master,
    const std::function<std::vector<Relationship>(const std::string&)>& relsOf)
{
    std::string text;
    std::set<std::string> seen;
    std::function<void(const std::string&)> walk = [&](const std::string& part) {
        if (!seen.insert(LowerAscii(part)).second) {
            // Layouts point back to their master, so the walk meets parts it has already hashed.
            // The mark ends the recursion there and still records that a link existed.
            text += "^";
            return;
        }
        auto bytes = src.ReadPart(part);
        // Contents go into the text, part names do not, so a master stored as slideMaster1.xml in
        // one file matches an equal one stored as slideMaster3.xml in another. Relationship ids
        // and types do count and must agree.
        text += HashKey(bytes ? *bytes : std::string());
        for (const auto& r : relsOf(part)) {
            text += "|" + r.id + "=" + r.type + ":";
            if (r.external)
                text += r.target;
            else
                walk(Package::ResolveTarget(part, r.target));
        }
    };
    walk(master);
    return HashKey(text);
}

// ---------------------------------------------------------------- slides

int Presentation::Impl::IndexOf(const SlideData* s) const
{
    for (size_t i = 0; i < slides.size(); ++i)
        if (slides[i].get() == s)
            return int(i) + 1;
    return 0;
}

SlideData* Presentation::Impl::ById(uint32_t id) const
{
    for (const auto& s : slides)
        if (s->id == id)
            return s.get();
    return nullptr;
}

pugi::xml_node Presentation::Impl::SpTree(SlideData* s)
{
    return Doc(s->part).child("p:sld").child("p:cSld").child("p:spTree");
}

// Looks at the whole tree, including shapes inside groups, because ids must be unique across the
// slide. With ids 1, 2 and 7 the result is 8, and an empty tree gives 2, which leaves 1 to the
// root group.
uint32_t Presentation::Impl::NextShapeId(SlideData* s)
{
    uint32_t max = 1;
    for (auto n : SpTree(s).select_nodes(".//p:cNvPr"))
        max = std::max(max, n.node().attribute("id").as_uint());
    return max + 1;
}

std::string Presentation::Impl::LayoutOf(const std::string& slidePart) { return RelTypeTo(slidePart, rel::kLayout); }
std::string Presentation::Impl::MasterOf(const std::string& layoutPart) { return RelTypeTo(layoutPart, rel::kMaster); }
std::string Presentation::Impl::MasterPartOfSlide(SlideData* s)
{
    const std::string layout = LayoutOf(s->part);
    return layout.empty() ? std::string() : MasterOf(layout);
}

// The heading or body typeface of the master's theme. Absent elements act as null nodes in
// pugixml, so a theme lacking any step of this path gives an empty string rather than a failure.
std::string Presentation::Impl::ThemeFont(const std::string& masterPart, bool major)
{
    if (masterPart.empty())
        return {};
    const std::string theme = RelTypeTo(masterPart, rel::kTheme);
    if (theme.empty() || !pkg.HasPart(theme))
        return {};
    auto fs = Doc(theme).child("a:theme").child("a:themeElements").child("a:fontScheme");
    return fs.child(major ? "a:majorFont" : "a:minorFont").child("a:latin").attribute("typeface").as_string();
}

Presentation::Presentation() : m(std::make_unique<Impl>()) {}
Presentation::~Presentation() = default;

bool Presentation::Open(const std::filesystem::path& path, std::string* error, const PackageLimits& limits)
{
    // The old state goes first, along with the SlideData that existing Slide objects were made
    // from, so such objects must not be used after opening.
    m = std::make_unique<Impl>();
    if (!m->pkg.Open(path, error, limits))
        return false;
    if (!m->Load(error)) {
        // Load may have set the main part's name before it failed, and IsOpen goes by that name,
        // so a fresh state is needed for the deck to count as closed.
        m = std::make_unique<Impl>();
        return false;
    }
    return true;
}

bool Presentation::OpenBytes(std::string_view bytes, std::string* error, const PackageLimits& limits)
{
    m = std::make_unique<Impl>();
    if (!m->pkg.OpenBytes(bytes, error, limits))
        return false;
    if (!m->Load(error)) {
        m = std::make_unique<Impl>();
        return false;
    }
    return true;
}

bool Presentation::IsOpen() const { return !m->presPart.empty(); }

int Presentation::SlideCount() const { return int(m->slides.size()); }

Slide Presentation::SlideAt(int index)
{
    // Indexes start at 1, as in the presentation object model.
    if (index < 1 || index > SlideCount())
        throw Error("slide index out of range");
    return Slide(this, m->slides[size_t(index - 1)].get());
}

// The first slide in deck order whose name matches without regard to case, or an empty Slide.
// InsertFromFile relies on the empty result to find a free name.
Slide Presentation::FindSlide(std::wstring_view name)
{
    for (auto& s : m->slides) {
        Slide slide(this, s.get());
        if (EqualsNoCase(slide.Name(), name))
            return slide;
    }
    return {};
}

Slide Presentation::FindSlideById(uint32_t id)
{
    SlideData* s = m->ById(id);
    return s ? Slide(this, s) : Slide();
}

double Presentation::SlideWidth() const { return m->slideW; }
double Presentation::SlideHeight() const { return m->slideH; }

// ---------------------------------------------------------------- joining

namespace {

// Carries parts from one source package into the deck for a single insertion. Copy follows
// relationships recursively; Master and NotesMaster step in where the deck may already have a part
// to share. The map remembers where each source part went, so parts used by several slides are
// copied once, and links back to a part under way find its new name.
struct Copier {
    Presentation::Impl& d;
    const Package& src;
    std::map<std::string, std::string> map;  // lower source part -> destination part
    std::map<std::string, std::vector<Relationship>> srcRels;
    std::map<std::string, std::string> reserved;  // slides being inserted, by their new names

    const std::vector<Relationship>& RelsOf(const std::string& part)
    {
        auto key = LowerAscii(part);
        auto it = srcRels.find(key);
        if (it != srcRels.end())
            return it->second;
        // References into a std::map stay valid as it grows. Copy depends on this: it loops over
        // one list while its recursion adds the lists of other parts.
        return srcRels[key] = src.Relationships(part);
    }

    // Finds or creates the deck's counterpart of a source master. Equal content means the existing
    // master is used and its layouts are entered in the map; otherwise the master is copied
    // together with its layouts and theme and registered in the presentation.
    std::string Master(const std::string& master)
    {
        auto key = LowerAscii(master);
        if (map.count(key))
            return map[key];
        const std::string sig =
            d.MasterSignature(src, master, [this](const std::string& p) { return RelsOf(p); });
        auto found = d.masterBySig.find(sig);
        if (found != d.masterBySig.end()) {
            // With this entry and the layout entries below, a slide copied later is linked to the
            // deck's own layouts and no second set is added.
            map[key] = found->second;
            // Layouts pair by their place in the lists.
            pugi::xml_document md;
            if (auto b = src.ReadPart(master))
                md.load_buffer(b->data(), b->size());
            // The third layout of the source master is mapped to the third of the deck's master,
            // whatever the two parts are called.
            const auto& dst = d.layoutsOfMaster[LowerAscii(found->second)];
            size_t i = 0;
            for (auto l = md.child("p:sldMaster").child("p:sldLayoutIdLst").child("p:sldLayoutId"); l;
                 l = l.next_sibling("p:sldLayoutId"), ++i) {
                for (const auto& r : RelsOf(master))
                    if (r.id == l.attribute("r:id").as_string() && i < dst.size())
                        map[LowerAscii(Package::ResolveTarget(master, r.target))] = dst[i];
            }
            return found->second;
        }
        // Copy enters the master in the map before it follows the layouts, so their links back to
        // it return at the top of this method instead of starting another copy.
        const std::string out = Copy(master);
        auto& md = d.Doc(out);
        std::vector<std::string> layouts;
        for (auto l = md.child("p:sldMaster").child("p:sldLayoutIdLst").child("p:sldLayoutId"); l;
             l = l.next_sibling("p:sldLayoutId")) {
            // The ids from the source may clash with those of masters and layouts already here, so
            // each layout gets a new one, and so does the master below.
            l.attribute("id").set_value(d.nextMasterId++);
            layouts.push_back(d.TargetOf(out, l.attribute("r:id").as_string()));
        }
        auto root = d.Doc(d.presPart).child("p:presentation");
        auto list = ChildOrAdd(root, "p:sldMasterIdLst",
                               {"p:sldMasterIdLst", "p:notesMasterIdLst", "p:handoutMasterIdLst", "p:sldIdLst",
                                "p:sldSz", "p:notesSz"});
        auto e = list.append_child("p:sldMasterId");
        e.append_attribute("id") = d.nextMasterId++;
        e.append_attribute("r:id") = d.AddRel(d.presPart, rel::kMaster, out).c_str();
        d.layoutsOfMaster[LowerAscii(out)] = layouts;
        // The signature was taken from the source bytes before ids and targets were rewritten, so
        // inserting from the same file again finds this master instead of adding another.
        d.masterBySig.emplace(sig, out);
        return out;
    }

    // A presentation has at most one notes master. If the deck has one, inserted notes are
    // attached to it and the source's is left behind; otherwise the source's is copied and becomes
    // the deck's.
    std::string NotesMaster(const std::string& nm)
    {
        if (!d.dstNotesMaster.empty() && d.pkg.HasPart(d.dstNotesMaster))
            return d.dstNotesMaster;
        const std::string out = Copy(nm);
        auto root = d.Doc(d.presPart).child("p:presentation");
        auto list = ChildOrAdd(root, "p:notesMasterIdLst",
                               {"p:sldMasterIdLst", "p:notesMasterIdLst", "p:handoutMasterIdLst", "p:sldIdLst",
                                "p:sldSz", "p:notesSz"});
        // The list may still hold an entry whose part is absent, and it must end up with a single
        // one.
        list.remove_children();
        list.append_child("p:notesMasterId").append_attribute("r:id") =
            d.AddRel(d.presPart, rel::kNotesMaster, out).c_str();
        d.dstNotesMaster = out;
        return out;
    }

    // Copies a part and what it refers to and returns its new name, or an empty string if the
    // source lacks the part. The caller then drops the relationship that led here.
    std::string Copy(const std::string& part)
    {
        const std::string key = LowerAscii(part);
        if (map.count(key))
            return map[key];
        const std::string ext = ExtOf(part);
        auto bytes = src.ReadPart(part);
        if (!bytes)
            return {};
        if (LowerAscii(part).rfind("ppt/media/", 0) == 0) {
            // Media go through MediaPart, so a picture that the deck already contains is shared
            // and not stored again.
            const std::string out = d.MediaPart(*bytes, ext, {});
            return map[key] = out;
        }
        // Slides of this insertion have had their names set aside in advance; other parts get the
        // next free number for their stem.
        const std::string out = reserved.count(key) ? reserved[key] : d.UniqueName(StemOf(part), ext);
        d.pkg.CopyPart(src, part, out);
        // Entered before the relationships are followed, because parts refer to each other in
        // circles: a slide names its notes, and the notes name the slide. Set later, the recursion
        // would not end.
        map[key] = out;
        std::vector<Relationship> rels;
        std::set<std::string> dropped;
        for (const auto& r : RelsOf(part)) {
            Relationship n = r;
            if (r.external) {
                rels.push_back(n);
                continue;
            }
            const std::string target = Package::ResolveTarget(part, r.target);
            std::string to;
            if (!target.empty() && src.HasPart(target)) {
                if (r.type == rel::kMaster)
                    to = Master(target);
                else if (r.type == rel::kLayout && LowerAscii(part).find("slidemaster") == std::string::npos) {
                    const std::string master = [&] {
                        for (const auto& lr : RelsOf(target))
                            if (lr.type == rel::kMaster)
                                return Package::ResolveTarget(target, lr.target);
                        return std::string();
                    }();
                    // The master has to be settled before the layout. If it matches one in the
                    // deck, the layout is then already in the map; copying the layout first would
                    // add a duplicate of one the deck has.
                    if (!master.empty() && src.HasPart(master))
                        Master(master);
                    // A layout missing from the master's list was not mapped by position, so it is
                    // copied on its own.
                    to = map.count(LowerAscii(target)) ? map[LowerAscii(target)] : Copy(target);
                } else if (r.type == rel::kNotesMaster)
                    to = NotesMaster(target);
                else if (r.type == rel::kSlide)
                    to = map.count(LowerAscii(target))        ? map[LowerAscii(target)]
                         : reserved.count(LowerAscii(target)) ? reserved[LowerAscii(target)]
                                                              : std::string();
                else
                    to = Copy(target);
            }
            if (to.empty()) {
                dropped.insert(r.id);
                continue;
            }
            // Numbers and folders may differ in the deck, so the target is written anew from the
            // new names, while the relationship id stays the same and the copied XML needs no
            // change.
            n.target = RelativeTarget(out, to);
            rels.push_back(n);
        }
        // Goes straight into the cache, replacing whatever was there, and reaches the package with
        // the next Flush.
        d.rels[LowerAscii(out)] = rels;
        if (!dropped.empty() && ext == ".xml") {
            // References to what was not carried over go with their relationship.
            auto& doc = d.Doc(out);
            // Elements are collected first and removed after the walk, since removing one during
            // the loop would cut the path to its next sibling.
            std::vector<pugi::xml_node> drop;
            std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
                for (auto c = n.first_child(); c; c = c.next_sibling()) {
                    if (c.type() != pugi::node_element)
                        continue;
                    for (const char* a : {"r:id", "r:embed", "r:link"})
                        if (auto at = c.attribute(a); at && dropped.count(at.value())) {
                            const std::string_view nm = c.name();
                            // A link or tags element has no meaning without its target and goes
                            // entirely. Other elements, such as a picture's fill, keep their place
                            // and lose the attribute alone, so no id is left that names nothing.
                            if (nm == "a:hlinkClick" || nm == "a:hlinkHover" || nm == "p:tags")
                                drop.push_back(c);
                            else
                                c.remove_attribute(at);
                        }
                    walk(c);
                }
            };
            walk(doc);
            for (auto n : drop)
                n.parent().remove_child(n);
        }
        return out;
    }
};

} // namespace

// Inserts slides first to last of another file, counted from 1, behind slide number index of this
// deck: 0 puts them in front, SlideCount() at the end. A negative or too large last means the
// final slide of the source, and a range that comes out empty inserts nothing and still succeeds.
bool Presentation::InsertFromFile(const std::filesystem::path& path, int index, int first, int last,
                                  std::string* error, const PackageLimits& limits)
{
    Presentation other;
    if (!other.Open(path, error, limits))
        return false;
    const int count = other.SlideCount();
    if (last < 0 || last > count)
        last = count;
    if (first < 1)
        first = 1;
    if (index < 0 || index > SlideCount()) {
        if (error)
            *error = "insertion index out of range";
        return false;
    }
    // The source is read as it came: its bytes decide which masters are shared.
    Copier copier{*m, other.m->pkg, {}, {}, {}};
    // Names first, so links between the inserted slides find each other.
    for (int i = first; i <= last; ++i) {
        const std::string part = other.m->slides[size_t(i - 1)]->part;
        const std::string out = m->UniqueName("ppt/slides/slide", ".xml");
        // The empty part claims the name in the package, so that UniqueName does not find it free
        // for another part; Copy overwrites it with the real slide.
        m->pkg.WritePart(out, {}, kSlideType);
        copier.reserved[LowerAscii(part)] = out;
    }
    std::vector<std::string> outs;
    for (int i = first; i <= last; ++i)
        outs.push_back(copier.Copy(other.m->slides[size_t(i - 1)]->part));
    auto root = m->Doc(m->presPart).child("p:presentation");
    auto list = ChildOrAdd(root, "p:sldIdLst",
                           {"p:sldMasterIdLst", "p:notesMasterIdLst", "p:handoutMasterIdLst", "p:sldIdLst", "p:sldSz",
                            "p:notesSz"});
    int at = index;
    for (const auto& out : outs) {
        auto s = std::make_unique<SlideData>();
        s->part = out;
        // Taken anew for each slide, after the one before has joined the list. In a deck with ids
        // 256 and 257, two inserted slides get 258 and 259.
        s->id = m->NextSlideId();
        // A name the deck has already is made unique.
        auto name = m->Doc(out).child("p:sld").child("p:cSld").attribute("name");
        if (name && *name.value()) {
            const std::wstring base = Wide(name.value());
            std::wstring candidate = base;
            // Runs before the slide is added to the deck, so it does not collide with its own
            // name. If "Agenda" exists the new slide becomes "Agenda 2", and if that is taken too,
            // "Agenda 3".
            for (int n = 2; FindSlide(candidate); ++n)
                candidate = base + L" " + std::to_wstring(n);
            name.set_value(Utf8(candidate).c_str());
        }
        pugi::xml_node e;
        pugi::xml_node before;
        if (at < SlideCount()) {
            // The place in the XML list is found through the id of the slide now at this position,
            // so the list in the file and the slides in memory keep the same order.
            const uint32_t nextId = m->slides[size_t(at)]->id;
            for (auto c = list.child("p:sldId"); c; c = c.next_sibling("p:sldId"))
                if (c.attribute("id").as_uint() == nextId)
                    before = c;
        }
        e = before ? list.insert_child_before("p:sldId", before) : list.append_child("p:sldId");
        e.append_attribute("id") = s->id;
        e.append_attribute("r:id") = m->AddRel(m->presPart, rel::kSlide, out).c_str();
        m->slides.insert(m->slides.begin() + at, std::move(s));
        // Moving on by one keeps the inserted slides in their source order; with a fixed position
        // they would come out reversed.
        ++at;
    }
    return true;
}

// ---------------------------------------------------------------- saving

void Presentation::Impl::Flush()
{
    for (auto& [key, doc] : docs) {
        // A cached entry whose part has been removed has no name any more and is skipped, which
        // keeps the write from bringing the part back.
        const std::string name = pkg.PartName(key);
        if (!name.empty() && doc->first_child())
            pkg.WritePart(name, Serialize(*doc));
    }
    for (auto& [key, list] : rels) {
        const std::string name = pkg.PartName(key);
        if (!name.empty())
            pkg.SetRelationships(name, list);
    }
}

// Removes parts that cannot be reached from the package's own relationships. It reads the package
// and not the caches, so Flush must have run, or parts added since would look unreachable and be
// lost.
void Presentation::Impl::Sweep()
{
    std::set<std::string> reached;
    // The empty name stands for the package itself, whose relationships are the starting point.
    std::vector<std::string> todo{""};
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        for (const auto& r : pkg.Relationships(part)) {
            if (r.external)
                continue;
            const std::string t = Package::ResolveTarget(part, r.target);
            // A part is queued when it is first reached, so circular links between parts do not
            // keep the loop going.
            if (!t.empty() && pkg.HasPart(t) && reached.insert(LowerAscii(t)).second)
                todo.push_back(t);
        }
    }
    for (const auto& name : pkg.PartNames()) {
        const std::string low = LowerAscii(name);
        // The content types and the relationship parts are the target of no relationship, so they
        // would look unreachable; RemovePart takes a relationship part away along with its owner.
        if (reached.count(low) || low == "[content_types].xml")
            continue;
        if (low.size() > 5 && low.compare(low.size() - 5, 5, ".rels") == 0 &&
            (low.rfind("_rels/", 0) == 0 || low.find("/_rels/") != std::string::npos))
            continue;
        docs.erase(low);
        rels.erase(low);
        pkg.RemovePart(name);
    }
}

// Prepares the package in steps that depend on their order: caches are written, unused
// relationships pruned, slide links resolved, unreachable parts removed, and then the file is
// saved. The deck stays open and can be edited and saved again.
bool Presentation::SaveAs(const std::filesystem::path& path, std::string* error)
{
    if (!m->pkg.HasPart(m->presPart)) {
        if (error)
            *error = "no presentation open";
        return false;
    }
    // Macros do not go into a .pptx.
    auto& prels = m->Rels(m->presPart);
    // Removing the relationship is enough here: without it the macro part is no longer reached,
    // and Sweep takes it out.
    prels.erase(std::remove_if(prels.begin(), prels.end(), [](const Relationship& r) { return r.type == rel::kVba; }),
                prels.end());
    m->Flush();
    // A template, show or macro-enabled deck has a different main content type, which would not
    // fit the .pptx being written.
    m->pkg.SetOverrideContentType(m->presPart, kMainPptx);
    // Relationships of slides that nothing refers to any more (deleted pictures, videos, tags).
    for (const auto& s : m->slides) {
        std::set<std::string> used;
        for (auto x : m->Doc(s->part).select_nodes("//@r:id | //@r:embed | //@r:link"))
            used.insert(x.attribute().value());
        auto& list = m->Rels(s->part);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Relationship& r) {
                                      // A slide's XML does not mention its layout or its notes by
                                      // id; they are tied to it by the relationship alone, so
                                      // these two types are kept though no attribute uses them.
                                      return !used.count(r.id) && r.type != rel::kLayout && r.type != rel::kNotesSlide;
                                  }),
                   list.end());
    }
    // The pruned lists must reach the package before Sweep, which would otherwise still find the
    // deleted pictures and tags in use.
    m->Flush();
    // Click links to slides, resolved now; what names no slide is saved as no link.
    for (const auto& s : m->slides) {
        auto& doc = m->Doc(s->part);
        if (!doc.select_node("//a:hlinkClick[@vx:sub]"))
            continue;
        pugi::xml_document copy;
        // The links are resolved in a copy. The tree in memory keeps its vx: attributes, so slides
        // may still be added, moved or deleted and the next save resolves the links afresh.
        copy.reset(doc);
        // A copy as well, so the link relationships made for this save do not pile up in the
        // cached list from one save to the next.
        auto list = m->Rels(s->part);
        std::set<std::string> used;
        for (const auto& r : list)
            used.insert(r.id);
        int n = 1;
        for (auto x : copy.select_nodes("//a:hlinkClick[@vx:sub]")) {
            auto h = x.node();
            // A stored slide id takes precedence. Without one, the number before the first comma
            // of the sub-address is used, so "257,2,Intro" leads to the slide with id 257 wherever
            // it now stands.
            uint32_t id = h.attribute("vx:sid").as_uint();
            if (!id) {
                const std::wstring sub = Wide(h.attribute("vx:sub").value());
                const size_t comma = sub.find(L',');
                if (comma != std::wstring::npos) {
                    std::wstring num = sub.substr(0, comma);
                    num.erase(0, num.find_first_not_of(L' '));
                    // Fewer than ten digits keeps the value at 999999999 or below, so std::stoul
                    // does not throw and the cast to 32 bits loses nothing.
                    if (!num.empty() && num.size() < 10 && num.find_first_not_of(L"0123456789") == std::wstring::npos)
                        id = uint32_t(std::stoul(num));
                }
            }
            SlideData* target = id ? m->ById(id) : nullptr;
            if (!target) {
                h.parent().remove_child(h);
                continue;
            }
            std::string rid;
            do
                rid = "rIdL" + std::to_string(n++);
            while (used.count(rid));
            used.insert(rid);
            list.push_back(Relationship{rid, rel::kSlide, RelativeTarget(s->part, target->part), false});
            h.remove_attribute("vx:sub");
            h.remove_attribute("vx:sid");
            h.remove_attribute("r:id");
            h.remove_attribute("action");
            h.append_attribute("r:id") = rid.c_str();
            h.append_attribute("action") = "ppaction://hlinksldjump";
        }
        // Written directly and after the last Flush, which would put the unresolved tree back over
        // this version.
        m->pkg.WritePart(s->part, Serialize(copy));
        m->pkg.SetRelationships(s->part, list);
    }
    // Runs last, when the package holds the final relationships, so what is removed is what the
    // saved file itself does not reach.
    m->Sweep();
    return m->pkg.Save(path, error);
}

} // namespace ooxml::pptx
