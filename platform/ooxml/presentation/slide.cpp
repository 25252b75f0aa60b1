// Slides and shapes: names, boxes, tags, links, tables, pictures, videos, order.
#include "platform/ooxml/presentation/presentation_impl.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ooxml::pptx {

namespace {

// Content types handed to NewPart when a tag list or a copied slide becomes a package part of its
// own.
constexpr const char* kSlideTagsType = "application/vnd.openxmlformats-officedocument.presentationml.tags+xml";
constexpr const char* kSlidePartType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

// The schema defines the children of these elements as sequences, so InsertOrdered gets a list to
// find the right place. Appending blindly could put a fill after a:ln and make the file invalid
// for strict readers. The lists below do the same for other parents.
const std::initializer_list<const char*> kSpPrOrder = {
    "a:xfrm", "a:custGeom", "a:prstGeom", "a:noFill", "a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill",
    "a:grpFill", "a:ln", "a:effectLst", "a:effectDag", "a:scene3d", "a:sp3d", "a:extLst"};
const std::initializer_list<const char*> kNvPrOrder = {"p:ph",        "a:audioCd",    "a:wavAudioFile",
                                                      "a:audioFile", "a:videoFile",  "a:quickTimeFile",
                                                      "p:custDataLst", "p:extLst"};
const std::initializer_list<const char*> kCSldOrder = {"p:bg", "p:spTree", "p:custDataLst", "p:controls", "p:extLst"};
const std::initializer_list<const char*> kSldOrder = {"p:cSld", "p:clrMapOvr", "p:transition", "p:timing", "p:extLst"};
const std::initializer_list<const char*> kLnOrder = {"a:noFill", "a:solidFill", "a:gradFill", "a:pattFill",
                                                    "a:prstDash", "a:custDash", "a:round", "a:bevel", "a:miter",
                                                    "a:headEnd", "a:tailEnd", "a:extLst"};

// The non-visual wrapper has a different name for each kind of shape (p:nvSpPr, p:nvPicPr,
// p:nvGrpSpPr and so on), so it is found by prefix. Without a match the result is a null node.
// pugixml lets calls chain on null nodes, which is why CNvPr and NvPr need no check.
pugi::xml_node Nv(pugi::xml_node shape)
{
    for (auto c = shape.first_child(); c; c = c.next_sibling())
        if (std::string_view(c.name()).rfind("p:nv", 0) == 0)
            return c;
    return {};
}

pugi::xml_node CNvPr(pugi::xml_node shape) { return Nv(shape).child("p:cNvPr"); }
pugi::xml_node NvPr(pugi::xml_node shape) { return Nv(shape).child("p:nvPr"); }

// Groups keep their properties in p:grpSpPr, the other drawn shapes in p:spPr. A graphic frame has
// neither and yields a null node.
pugi::xml_node SpPr(pugi::xml_node shape)
{
    if (auto s = shape.child("p:spPr"))
        return s;
    return shape.child("p:grpSpPr");
}

pugi::xml_node Xfrm(pugi::xml_node shape)
{
    // A graphic frame carries its transform directly and in the p: namespace, whereas other shapes
    // have a:xfrm inside their properties.
    if (std::string_view(shape.name()) == "p:graphicFrame")
        return shape.child("p:xfrm");
    return SpPr(shape).child("a:xfrm");
}

pugi::xml_node Tbl(pugi::xml_node shape)
{
    // Null for a frame that holds something other than a table, so callers use the result as the
    // test for a table.
    return shape.child("a:graphic").child("a:graphicData").child("a:tbl");
}

bool IsShape(pugi::xml_node n)
{
    // A shape tree begins with its own p:nvGrpSpPr and p:grpSpPr and may end with an extension
    // list. This test keeps those out of counts, indexes and z-order moves.
    const std::string_view name = n.name();
    return name == "p:sp" || name == "p:pic" || name == "p:graphicFrame" || name == "p:grpSp" || name == "p:cxnSp";
}

// Colours arrive with red in the low byte, while the file wants red first: 0x332211 becomes
// "112233". Six digits and the terminator fit the eight-byte buffer.
std::string Hex(uint32_t bgr)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

void SetSolid(pugi::xml_node parent, uint32_t bgr, std::initializer_list<const char*> order)
{
    // The fill kinds exclude one another, so every old one is removed before the new one goes in.
    // The inner loop also clears repeated elements. Transparency stored in the old fill is lost
    // with it.
    for (const char* f : {"a:noFill", "a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill", "a:grpFill"})
        while (auto c = parent.child(f))
            parent.remove_child(c);
    // The parent may be shape properties, a line or a table cell, each with its own sequence; that
    // is why the order is a parameter.
    auto fill = InsertOrdered(parent, "a:solidFill", order);
    fill.append_child("a:srgbClr").append_attribute("val") = Hex(bgr).c_str();
}

void SetAlpha(pugi::xml_node fill, double transparency)
{
    // The first child is the colour element, whether a:srgbClr or a:schemeClr, so a theme colour
    // keeps its link to the theme when it becomes transparent.
    auto clr = fill.first_child();
    if (!clr)
        return;
    clr.remove_child("a:alpha");
    // The file stores opacity rather than transparency, in thousandths of a percent: a
    // transparency of 0.25 gives 75000. The old a:alpha is removed first so that values don't pile
    // up.
    clr.append_child("a:alpha").append_attribute("val") = int(std::lround((1.0 - transparency) * 100000));
}

// Lengths are whole numbers in the file, so the product is rounded to the nearest unit instead of
// being cut off.
int64_t Emu(double points) { return std::llround(points * kEmuPerPoint); }

// Tags of an owner whose custDataLst lives in parent.
Tags ReadTags(Presentation::Impl& d, const std::string& part, pugi::xml_node custData)
{
    Tags out;
    for (auto t = custData.child("p:tags"); t; t = t.next_sibling("p:tags")) {
        // The p:tags element only holds a relationship id, and the names and values live in a
        // separate part. An id that leads to no existing part is skipped, so a damaged reference
        // costs its own tags and not the whole read.
        const std::string tp = d.TargetOf(part, t.attribute("r:id").as_string());
        if (tp.empty() || !d.pkg.HasPart(tp))
            continue;
        // Entries are returned in document order across all tag parts, with duplicates kept.
        for (auto tag = d.Doc(tp).child("p:tagLst").child("p:tag"); tag; tag = tag.next_sibling("p:tag"))
            out.emplace_back(Wide(tag.attribute("name").value()), Wide(tag.attribute("val").value()));
    }
    return out;
}

// Finds the first tag part that can be used and makes one if there is none. A p:custDataLst is
// created as a side effect, so this is for writing only; reading goes through ReadTags.
std::string TagsPart(Presentation::Impl& d, const std::string& part, pugi::xml_node custDataParent,
                     std::initializer_list<const char*> order)
{
    auto cdl = ChildOrAdd(custDataParent, "p:custDataLst", order);
    for (auto t = cdl.child("p:tags"); t; t = t.next_sibling("p:tags")) {
        const std::string tp = d.TargetOf(part, t.attribute("r:id").as_string());
        if (!tp.empty() && d.pkg.HasPart(tp)) {
            // AddTagTo appends to p:tagLst, and appending to a null node in pugixml does nothing,
            // so a part without that root would lose the tag silently.
            if (!d.Doc(tp).child("p:tagLst"))
                d.Doc(tp).append_child("p:tagLst").append_attribute("xmlns:p") =
                    "http://schemas.openxmlformats.org/presentationml/2006/main";
            return tp;
        }
    }
    const std::string tp = d.UniqueName("ppt/tags/tag", ".xml");
    d.NewPart(tp, {}, kSlideTagsType);
    d.Doc(tp).append_child("p:tagLst").append_attribute("xmlns:p") =
        "http://schemas.openxmlformats.org/presentationml/2006/main";
    auto t = cdl.prepend_child("p:tags");
    // The relationship belongs to the slide part even when the tag belongs to a shape, because
    // relationship ids are resolved per part.
    t.append_attribute("r:id") = d.AddRel(part, rel::kTags, tp).c_str();
    return tp;
}

void AddTagTo(Presentation::Impl& d, const std::string& tp, std::wstring_view name, std::wstring_view value)
{
    auto list = d.Doc(tp).child("p:tagLst");
    // Tag names are matched without regard to case and stored in upper case. Adding "Status" and
    // later "STATUS" leaves one entry, with the second value.
    const std::string upper = Utf8(UpperCase(name));
    for (auto tag = list.child("p:tag"); tag; tag = tag.next_sibling("p:tag"))
        if (EqualsNoCase(Wide(tag.attribute("name").value()), name)) {
            tag.attribute("name").set_value(upper.c_str());
            tag.attribute("val").set_value(Utf8(value).c_str());
            return;
        }
    auto tag = list.append_child("p:tag");
    tag.append_attribute("name") = upper.c_str();
    tag.append_attribute("val") = Utf8(value).c_str();
}

void DeleteTagIn(Presentation::Impl& d, const std::string& part, pugi::xml_node custData, std::wstring_view name)
{
    // Unlike AddTagTo, which stops at the first match, this goes through every tag part and
    // removes each match. Emptied parts and their relationships stay in place.
    for (auto t = custData.child("p:tags"); t; t = t.next_sibling("p:tags")) {
        const std::string tp = d.TargetOf(part, t.attribute("r:id").as_string());
        if (tp.empty() || !d.pkg.HasPart(tp))
            continue;
        auto list = d.Doc(tp).child("p:tagLst");
        for (auto tag = list.child("p:tag"); tag;) {
            // The successor is fetched before the removal, because remove_child destroys the node
            // and its sibling link.
            auto next = tag.next_sibling("p:tag");
            if (EqualsNoCase(Wide(tag.attribute("name").value()), name))
                list.remove_child(tag);
            tag = next;
        }
    }
}

// A poster frame for a video: a dark panel with a play mark.
std::string PosterPng()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 180);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, 140, 60);
    cairo_line_to(cr, 190, 90);
    cairo_line_to(cr, 140, 120);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string out;
    // cairo delivers the PNG in pieces. The lambda captures nothing, so it converts to the C
    // callback type, and the target string travels through the closure pointer.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

void SetXfrm(pugi::xml_node xfrm, const Box& b)
{
    // The schema wants a:off before a:ext, so a missing offset goes to the front and a missing
    // extent right after it. Existing elements are reused, and other content of the transform,
    // such as rotation, is left alone.
    auto off = xfrm.child("a:off") ? xfrm.child("a:off") : xfrm.prepend_child("a:off");
    auto ext = xfrm.child("a:ext") ? xfrm.child("a:ext") : xfrm.insert_child_after("a:ext", off);
    // The first letter of the attribute tells sizes (cx, cy) from positions (x, y). Sizes are held
    // at zero or more, because the format has no negative extents; positions may be negative down
    // to -1e7 points. A width of -5 becomes 0, a left of -5 stays -5.
    for (auto [n, a, v] : {std::tuple{off, "x", b.left}, {off, "y", b.top}, {ext, "cx", b.width}, {ext, "cy", b.height}}) {
        // set_value on a missing attribute has no effect, so the attribute must exist first.
        if (!n.attribute(a))
            n.append_attribute(a);
        n.attribute(a).set_value(static_cast<long long>(Emu(std::max(a[0] == 'c' ? 0.0 : -1e7, v))));
    }
}

} // namespace

// ---------------------------------------------------------------- slide

uint32_t Slide::SlideID() const
{
    if (!m_slide)
        throw Error("no slide");
    return m_slide->id;
}

int Slide::Index() const
{
    // Positions count from 1, and 0 means the slide is not in the deck. Most other methods here
    // call Index() just for this check and ignore the number.
    const int i = m_p ? m_p->m->IndexOf(m_slide) : 0;
    if (!i)
        throw Error("slide deleted");
    return i;
}

std::wstring Slide::Name() const
{
    // An absent or empty name falls back to one built from the slide id, so an unnamed slide with
    // id 257 is called "Slide257". The id doesn't change when slides are reordered, so neither
    // does this name.
    Index();
    auto name = m_p->m->Doc(m_slide->part).child("p:sld").child("p:cSld").attribute("name");
    if (name && *name.value())
        return Wide(name.value());
    return L"Slide" + std::to_wstring(m_slide->id);
}

bool Slide::SetName(std::wstring_view name)
{
    // The new name is compared with what Name() reports for the other slides, default names
    // included: "slide257" is refused while another unnamed slide has id 257. The slide itself is
    // left out, so changing only the case works. On refusal nothing is written.
    Index();
    for (auto& s : m_p->m->slides)
        if (s.get() != m_slide && EqualsNoCase(Slide(m_p, s.get()).Name(), name))
            return false;
    auto cs = m_p->m->Doc(m_slide->part).child("p:sld").child("p:cSld");
    if (!cs.attribute("name"))
        cs.append_attribute("name");
    cs.attribute("name").set_value(Utf8(name).c_str());
    return true;
}

std::vector<Shape> Slide::Shapes() const
{
    // The result follows document order, which is drawing order from back to front. A group counts
    // as one shape and its members are not listed. Each Shape holds a pointer into the live XML,
    // so changes made through it reach the slide directly.
    Index();
    std::vector<Shape> out;
    for (auto c = m_p->m->SpTree(m_slide).first_child(); c; c = c.next_sibling())
        if (IsShape(c))
            out.push_back(Shape(m_p, m_slide, c.internal_object()));
    return out;
}

int Slide::ShapeCount() const { return int(Shapes().size()); }

Shape Slide::ShapeAt(int index) const
{
    auto all = Shapes();
    // The index counts from 1, so 0 is rejected as well as anything past the last shape.
    if (index < 1 || index > int(all.size()))
        throw Error("shape index out of range");
    return all[size_t(index - 1)];
}

Shape Slide::FindShape(std::wstring_view name) const
{
    // With equal names the one furthest back wins, since Shapes() runs from back to front. No
    // match gives a default Shape instead of an error.
    for (const auto& s : Shapes())
        if (EqualsNoCase(s.Name(), name))
            return s;
    return {};
}

Tags Slide::GetTags() const
{
    Index();
    return ReadTags(*m_p->m, m_slide->part,
                    m_p->m->Doc(m_slide->part).child("p:sld").child("p:cSld").child("p:custDataLst"));
}

void Slide::AddTag(std::wstring_view name, std::wstring_view value)
{
    Index();
    auto cs = m_p->m->Doc(m_slide->part).child("p:sld").child("p:cSld");
    // TagsPart must run first, because it makes sure there is a list for AddTagTo to write to.
    AddTagTo(*m_p->m, TagsPart(*m_p->m, m_slide->part, cs, kCSldOrder), name, value);
}

void Slide::DeleteTag(std::wstring_view name)
{
    Index();
    DeleteTagIn(*m_p->m, m_slide->part, m_p->m->Doc(m_slide->part).child("p:sld").child("p:cSld").child("p:custDataLst"),
                name);
}

// Copies the slide's XML and its relationships, then registers the copy right behind the source in
// both the XML slide list and the slides vector. Those two must stay in the same order.
Slide Slide::Duplicate()
{
    const int at = Index();
    auto& d = *m_p->m;
    const std::string out = d.UniqueName("ppt/slides/slide", ".xml");
    auto& src = d.Doc(m_slide->part);
    d.NewPart(out, {}, kSlidePartType);
    auto& copy = d.Doc(out);
    copy.reset(src);
    std::vector<Relationship> rels;
    for (const auto& r : d.Rels(m_slide->part)) {
        // Relationship ids are kept as they are, so the r:id values in the copied XML stay valid.
        // Only targets may change.
        Relationship n = r;
        if (!r.external) {
            const std::string t = Package::ResolveTarget(m_slide->part, r.target);
            std::string to = t;
            // Tags and notes get parts of their own; otherwise an edit on one slide would show up
            // on the other. Everything else, such as pictures and the layout, stays shared with
            // the source.
            if (r.type == rel::kTags && d.pkg.HasPart(t)) {
                to = d.UniqueName("ppt/tags/tag", ".xml");
                d.NewPart(to, {}, kSlideTagsType);
                d.Doc(to).reset(d.Doc(t));
            } else if (r.type == rel::kNotesSlide && d.pkg.HasPart(t)) {
                to = d.UniqueName("ppt/notesSlides/notesSlide", ".xml");
                d.NewPart(to, {}, d.pkg.ContentType(t));
                d.Doc(to).reset(d.Doc(t));
                std::vector<Relationship> nrels;
                for (auto nr : d.Rels(t)) {
                    // A notes page points back at its slide, so the copied notes must point at the
                    // new slide. Their other relationships are taken over unchanged.
                    if (!nr.external && nr.type == rel::kSlide)
                        nr.target = RelativeTarget(to, out);
                    nrels.push_back(nr);
                }
                // The relationship map is keyed by the lower-case part name; the erase in Delete
                // uses the same key.
                d.rels[LowerAscii(to)] = nrels;
            }
            if (to != t)
                n.target = RelativeTarget(out, to);
        }
        rels.push_back(n);
    }
    d.rels[LowerAscii(out)] = rels;
    // Slide names must not repeat. Without the attribute, Name() derives one from the new id.
    copy.child("p:sld").child("p:cSld").remove_attribute("name");
    auto s = std::make_unique<SlideData>();
    s->part = out;
    s->id = d.NextSlideId();
    // The raw pointer is taken before the unique_ptr is moved into the vector. The object stays
    // where it is on the heap, so the returned handle remains good when the vector grows.
    SlideData* raw = s.get();
    auto list = d.Doc(d.presPart).child("p:presentation").child("p:sldIdLst");
    pugi::xml_node mine;
    for (auto c = list.child("p:sldId"); c; c = c.next_sibling("p:sldId"))
        if (c.attribute("id").as_uint() == m_slide->id)
            mine = c;
    // If the source has no entry in the list, the new one goes to the end.
    auto e = mine ? list.insert_child_after("p:sldId", mine) : list.append_child("p:sldId");
    e.append_attribute("id") = s->id;
    e.append_attribute("r:id") = d.AddRel(d.presPart, rel::kSlide, out).c_str();
    // Index() counts from 1, so it is already the zero-based place after the source: slide 2 sits
    // at offset 1 and the copy goes in at offset 2.
    d.slides.insert(d.slides.begin() + at, std::move(s));
    return Slide(m_p, raw);
}

void Slide::Delete()
{
    Index();
    auto& d = *m_p->m;
    auto list = d.Doc(d.presPart).child("p:presentation").child("p:sldIdLst");
    for (auto c = list.child("p:sldId"); c; c = c.next_sibling("p:sldId"))
        if (c.attribute("id").as_uint() == m_slide->id) {
            // The relationship id has to be read before the list entry is removed, since it is the
            // only link from this slide to its presentation relationship.
            const std::string rid = c.attribute("r:id").value();
            auto& prels = d.Rels(d.presPart);
            prels.erase(std::remove_if(prels.begin(), prels.end(), [&](const Relationship& r) { return r.id == rid; }),
                        prels.end());
            list.remove_child(c);
            // The loop variable now refers to a removed node, so the loop must not advance.
            break;
        }
    // Its tags and notes go when the deck is saved (nothing reaches them then).
    d.docs.erase(LowerAscii(m_slide->part));
    // The part name is copied because the next statement destroys the SlideData that m_slide
    // points to, while the package and the relationship map still need the name.
    const std::string part = m_slide->part;
    d.slides.erase(std::remove_if(d.slides.begin(), d.slides.end(), [&](const auto& s) { return s.get() == m_slide; }),
                   d.slides.end());
    d.pkg.RemovePart(part);
    d.rels.erase(LowerAscii(part));
    // The object is gone, so the handle is cleared; SlideID() on it now throws.
    m_slide = nullptr;
}

static pugi::xml_node NewShapeNode(Presentation::Impl& d, SlideData* s, const char* kind)
{
    // Later siblings are drawn on top, so an appended shape appears in front of the existing ones.
    return d.SpTree(s).append_child(kind);
}

static void AddNv(pugi::xml_node nv, uint32_t id, const std::string& name)
{
    auto c = nv.append_child("p:cNvPr");
    c.append_attribute("id") = id;
    c.append_attribute("name") = name.c_str();
}

Shape Slide::AddPicture(const std::filesystem::path& file, const Box& box)
{
    Index();
    auto& d = *m_p->m;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Error("picture file not found");
    std::ostringstream b;
    b << in.rdbuf();
    const std::string bytes = b.str();
    // The kind of picture is read from the leading bytes, not from the file name, so a JPEG with a
    // wrong extension still gets the right one in the package. Everything is checked before the
    // deck is touched, so a rejected file leaves no trace in it.
    const bool png = bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    const bool jpg = bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0;
    const bool gif = bytes.size() > 6 && bytes.compare(0, 3, "GIF") == 0;
    if (!png && !jpg && !gif)
        throw Error("not a picture");
    const std::string media = d.MediaPart(bytes, png ? ".png" : jpg ? ".jpeg" : ".gif", file);
    const std::string rid = d.AddRel(m_slide->part, rel::kImage, media);
    const uint32_t id = d.NextShapeId(m_slide);
    auto pic = NewShapeNode(d, m_slide, "p:pic");
    auto nv = pic.append_child("p:nvPicPr");
    // The visible number is one less than the id: a picture with id 4 is named "Picture 3".
    AddNv(nv, id, "Picture " + std::to_string(id - 1));
    nv.append_child("p:cNvPicPr").append_child("a:picLocks").append_attribute("noChangeAspect") = "1";
    nv.append_child("p:nvPr");
    auto fill = pic.append_child("p:blipFill");
    fill.append_child("a:blip").append_attribute("r:embed") = rid.c_str();
    // An a:fillRect without insets stretches the image over the whole box, so a box of another
    // aspect ratio distorts it.
    fill.append_child("a:stretch").append_child("a:fillRect");
    // p:pic expects its children in the order p:nvPicPr, p:blipFill, p:spPr. The nodes are only
    // appended here, so these statements must keep their order.
    auto sp = pic.append_child("p:spPr");
    SetXfrm(sp.append_child("a:xfrm"), box);
    auto geom = sp.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    return Shape(m_p, m_slide, pic.internal_object());
}

// The common start of rectangles and text boxes. It leaves p:spPr with transform and geometry
// only, so that callers can append fill, then line, then p:txBody and still match the schema
// order.
static pugi::xml_node NewSp(Presentation::Impl& d, SlideData* s, const Box& box, bool textBox)
{
    const uint32_t id = d.NextShapeId(s);
    auto sp = NewShapeNode(d, s, "p:sp");
    auto nv = sp.append_child("p:nvSpPr");
    AddNv(nv, id, (textBox ? "TextBox " : "Rectangle ") + std::to_string(id - 1));
    auto c = nv.append_child("p:cNvSpPr");
    // This attribute is what Type() later uses to tell a text box from a rectangle.
    if (textBox)
        c.append_attribute("txBox") = "1";
    nv.append_child("p:nvPr");
    auto spPr = sp.append_child("p:spPr");
    SetXfrm(spPr.append_child("a:xfrm"), box);
    auto geom = spPr.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    return sp;
}

Shape Slide::AddRectangle(const Box& box)
{
    Index();
    auto sp = NewSp(*m_p->m, m_slide, box, false);
    // Theme-styled like a new rectangle: accent fill and line.
    auto spPr = sp.child("p:spPr");
    // Scheme colours are written instead of fixed values, so the rectangle follows the theme when
    // that changes.
    spPr.append_child("a:solidFill").append_child("a:schemeClr").append_attribute("val") = "accent1";
    spPr.append_child("a:ln").append_child("a:solidFill").append_child("a:schemeClr").append_attribute("val") =
        "accent1";
    auto tx = sp.append_child("p:txBody");
    auto bp = tx.append_child("a:bodyPr");
    bp.append_attribute("rtlCol") = "0";
    // Vertical centring is set on the body and horizontal centring on the paragraph; both are
    // needed to put the text in the middle.
    bp.append_attribute("anchor") = "ctr";
    tx.append_child("a:lstStyle");
    tx.append_child("a:p").append_child("a:pPr").append_attribute("algn") = "ctr";
    return Shape(m_p, m_slide, sp.internal_object());
}

Shape Slide::AddTextBox(const Box& box)
{
    Index();
    auto sp = NewSp(*m_p->m, m_slide, box, true);
    // The absence of a fill is stated outright rather than left to defaults.
    sp.child("p:spPr").append_child("a:noFill");
    auto tx = sp.append_child("p:txBody");
    auto bp = tx.append_child("a:bodyPr");
    bp.append_attribute("wrap") = "square";
    bp.append_attribute("rtlCol") = "0";
    tx.append_child("a:lstStyle");
    // A text body must contain at least one paragraph, even when there is no text.
    tx.append_child("a:p");
    return Shape(m_p, m_slide, sp.internal_object());
}

Shape Slide::AddVideo(const std::filesystem::path& file, const Box& box)
{
    Index();
    auto& d = *m_p->m;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Error("video file not found");
    std::ostringstream b;
    b << in.rdbuf();
    std::string ext = LowerAscii(file.extension().string());
    // The limit counts the dot, so ".mpeg" is kept. A missing or longer extension becomes ".mp4".
    // Contents are not inspected here, unlike in AddPicture.
    if (ext.empty() || ext.size() > 6)
        ext = ".mp4";
    const std::string media = d.MediaPart(b.str(), ext, file);
    // The picture element needs an image to show before playback, so a drawn poster is stored as
    // ordinary media; it comes from no file, hence the empty path.
    const std::string poster = d.MediaPart(PosterPng(), ".png", {});
    // Two relationships lead to the same media part: the a:videoFile element uses the first as a
    // link, and the newer p14:media extension uses the second as an embedded file. The bytes are
    // stored once for both.
    const std::string vid = d.AddRel(m_slide->part, rel::kVideo, media);
    const std::string mid = d.AddRel(m_slide->part, rel::kMedia, media);
    const std::string pid = d.AddRel(m_slide->part, rel::kImage, poster);
    const uint32_t id = d.NextShapeId(m_slide);
    auto pic = NewShapeNode(d, m_slide, "p:pic");
    auto nv = pic.append_child("p:nvPicPr");
    AddNv(nv, id, file.filename().string());
    auto h = nv.child("p:cNvPr").append_child("a:hlinkClick");
    h.append_attribute("r:id") = "";
    h.append_attribute("action") = "ppaction://media";
    nv.append_child("p:cNvPicPr").append_child("a:picLocks").append_attribute("noChangeAspect") = "1";
    auto nvPr = nv.append_child("p:nvPr");
    // Type() looks for this element to report media instead of a picture.
    nvPr.append_child("a:videoFile").append_attribute("r:link") = vid.c_str();
    auto ext14 = nvPr.append_child("p:extLst").append_child("p:ext");
    ext14.append_attribute("uri") = "{DAA4B4D4-6D71-4841-9C94-3DA3F7A1B4E2}";
    auto media14 = ext14.append_child("p14:media");
    media14.append_attribute("xmlns:p14") = "http://schemas.microsoft.com/office/powerpoint/2010/main";
    media14.append_attribute("r:embed") = mid.c_str();
    auto fill = pic.append_child("p:blipFill");
    // The blip refers to the poster, not to the video.
    fill.append_child("a:blip").append_attribute("r:embed") = pid.c_str();
    fill.append_child("a:stretch").append_child("a:fillRect");
    auto sp = pic.append_child("p:spPr");
    SetXfrm(sp.append_child("a:xfrm"), box);
    auto geom = sp.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");
    return Shape(m_p, m_slide, pic.internal_object());
}

// ---------------------------------------------------------------- shape

pugi::xml_node Shape::Node() const
{
    // Shape methods reach their XML through this check, which rejects an empty handle and a slide
    // no longer in the deck. The order of the tests matters: m_p is followed only once it is known
    // to be set.
    if (!m_node || !m_p || !m_p->m->IndexOf(m_slide))
        throw Error("no shape");
    return pugi::xml_node(m_node);
}

std::wstring Shape::Name() const { return Wide(CNvPr(Node()).attribute("name").value()); }

void Shape::SetName(std::wstring_view name)
{
    auto c = CNvPr(Node());
    if (!c.attribute("name"))
        c.append_attribute("name");
    c.attribute("name").set_value(Utf8(name).c_str());
}

Slide Shape::GetSlide() const
{
    // Called only for its check, so that a dead shape throws instead of handing out a slide.
    Node();
    return Slide(m_p, m_slide);
}

uint32_t Shape::Id() const { return CNvPr(Node()).attribute("id").as_uint(); }

int Shape::Type() const
{
    auto n = Node();
    const std::string_view name = n.name();
    // The element name decides first and details come later. A frame without a table is reported
    // as an autoshape.
    if (name == "p:graphicFrame")
        return Tbl(n) ? shapetype::kTable : shapetype::kAutoShape;
    if (name == "p:grpSp")
        return shapetype::kGroup;
    if (name == "p:cxnSp")
        return shapetype::kLine;
    // This comes before the placeholder test, so a picture sitting in a placeholder counts as
    // picture or media.
    if (name == "p:pic")
        return NvPr(n).child("a:videoFile") ? shapetype::kMedia : shapetype::kPicture;
    // Tested before txBox, so a placeholder is reported as such even when it is also marked as a
    // text box.
    if (NvPr(n).child("p:ph"))
        return shapetype::kPlaceholder;
    if (Nv(n).child("p:cNvSpPr").attribute("txBox").as_bool())
        return shapetype::kTextBox;
    return shapetype::kAutoShape;
}

Box Shape::GetBox() const
{
    auto n = Node();
    pugi::xml_node x = Xfrm(n);
    // A placeholder may leave its position to the layout, and the layout to the master, so the
    // first of the three with an extent supplies the box. If none has one, the missing attributes
    // read as 0 and the box is empty.
    if (!x.child("a:ext")) {
        auto [layout, master] = m_p->m->Inherited(m_slide, n);
        if (layout && Xfrm(layout).child("a:ext"))
            x = Xfrm(layout);
        else if (master && Xfrm(master).child("a:ext"))
            x = Xfrm(master);
    }
    Box b;
    b.left = x.child("a:off").attribute("x").as_double() / kEmuPerPoint;
    b.top = x.child("a:off").attribute("y").as_double() / kEmuPerPoint;
    b.width = x.child("a:ext").attribute("cx").as_double() / kEmuPerPoint;
    b.height = x.child("a:ext").attribute("cy").as_double() / kEmuPerPoint;
    // The stored frame height can lag behind the text, because rows grow with their contents. The
    // height is therefore summed from the rows: 20 and 35.5 points give 55.5 whatever the frame
    // says.
    if (Tbl(n)) {
        double h = 0;
        for (int r = 1; r <= Rows(); ++r)
            h += RowHeight(r);
        b.height = h;
    }
    return b;
}

// Writes a transform on the shape itself, so a placeholder that inherited its box stops doing so.
// For a table, GetBox() keeps reporting the sum of the row heights, not the height set here.
void Shape::SetBox(const Box& box)
{
    auto n = Node();
    pugi::xml_node x;
    if (std::string_view(n.name()) == "p:graphicFrame") {
        x = n.child("p:xfrm") ? n.child("p:xfrm") : InsertOrdered(n, "p:xfrm", {"p:nvGraphicFramePr", "p:xfrm", "a:graphic"});
    } else {
        auto sp = SpPr(n);
        // The properties element must stand between the picture fill and the style or text, so it
        // is inserted by order and not appended.
        if (!sp)
            sp = InsertOrdered(n, "p:spPr", {"p:nvSpPr", "p:nvPicPr", "p:nvCxnSpPr", "p:blipFill", "p:spPr", "p:style", "p:txBody"});
        x = ChildOrAdd(sp, "a:xfrm", kSpPrOrder);
    }
    SetXfrm(x, box);
}

bool Shape::HasTextFrame() const
{
    auto n = Node();
    // Only p:sp counts. Ask this before Frame(), which throws when there is no text body.
    return std::string_view(n.name()) == "p:sp" && n.child("p:txBody");
}

TextFrame Shape::Frame() const
{
    auto n = Node();
    auto body = n.child("p:txBody");
    if (!body)
        throw Error("shape has no text frame");
    return TextFrame(m_p, m_slide, n.internal_object(), body.internal_object());
}

void Shape::Delete()
{
    auto n = Node();
    auto& d = *m_p->m;
    // Kept as text because the timing tree refers to shapes by the same id in its spid attributes.
    const std::string id = CNvPr(n).attribute("id").value();
    // Animation aimed at the shape goes with it.
    auto sld = d.Doc(m_slide->part).child("p:sld");
    if (auto timing = sld.child("p:timing")) {
        // Nodes are gathered first and removed afterwards, so the tree doesn't change while query
        // results are still being read.
        std::vector<pugi::xml_node> drop;
        for (auto x : timing.select_nodes(".//p:spTgt")) {
            if (std::string_view(x.node().attribute("spid").value()) != id)
                continue;
            pugi::xml_node at = x.node();
            // Climbs from the target to the piece of animation that owns it. From a command the
            // path is p:spTgt, p:tgtEl, p:cBhvr, p:cmd, and it stops there, since p:cmd is a
            // direct child of p:childTnLst. A target inside an effect's start condition climbs on
            // to the effect's p:par. If the top is reached, at is null and nothing is dropped.
            while (at && !(std::string_view(at.parent().name()) == "p:childTnLst" &&
                           (std::string_view(at.name()) != "p:par" ||
                            std::string_view(at.child("p:cTn").attribute("nodeType").value()).find("Effect") !=
                                std::string_view::npos)))
                at = at.parent();
            if (at)
                drop.push_back(at);
        }
        // Build entries for text also name the shape by id, but they sit in p:bldLst outside the
        // time tree, so they need a search of their own.
        for (auto x : timing.select_nodes(".//p:bldP"))
            if (std::string_view(x.node().attribute("spid").value()) == id)
                drop.push_back(x.node());
        for (auto x : drop)
            if (x.parent())
                x.parent().remove_child(x);
        // Empty containers left behind go too.
        for (bool again = true; again;) {
            // One container is removed per pass and the query then runs again, because the removal
            // may invalidate other results and may leave the next level empty. For a lone video
            // this eats its way up: effect, step, group, main sequence, root.
            again = false;
            for (auto x : timing.select_nodes(".//p:childTnLst | .//p:bldLst")) {
                auto node = x.node();
                if (node.first_child())
                    continue;
                auto owner = node.parent();  // p:cTn or p:timing
                if (std::string_view(owner.name()) == "p:timing") {
                    owner.remove_child(node);
                } else {
                    // An empty p:childTnLst is not allowed, so the whole p:par or p:seq around it
                    // goes, not just the list.
                    auto container = owner.parent();  // p:par / p:seq
                    if (container && container.parent())
                        container.parent().remove_child(container);
                }
                again = true;
                break;
            }
        }
        // Once no time node is left, the timing element has no purpose and goes as well.
        if (!timing.child("p:tnLst").first_child())
            sld.remove_child(timing);
    }
    n.parent().remove_child(n);
    // The node no longer exists; clearing the pointer makes later calls on this handle throw "no
    // shape".
    m_node = nullptr;
}

// Commands are 0 to front, 1 to back, 2 one step forward, 3 one step back. Later siblings are
// drawn on top, so each is a move among the children of the same parent.
void Shape::ZOrder(int command)
{
    auto n = Node();
    if (command < 0 || command > 3)
        throw Error("The specified value is out of range.");
    auto tree = n.parent();
    // Sending to back means going before the first shape, not before the first child, because the
    // tree's own property elements must stay in the lead.
    pugi::xml_node firstShape;
    for (auto c = tree.first_child(); c; c = c.next_sibling())
        if (IsShape(c)) {
            firstShape = c;
            break;
        }
    // Both helpers step over nodes that are not shapes, so one step passes exactly one visible
    // neighbour. At either end they return null and the command does nothing.
    auto prevShape = [&](pugi::xml_node x) {
        for (auto c = x.previous_sibling(); c; c = c.previous_sibling())
            if (IsShape(c))
                return c;
        return pugi::xml_node();
    };
    auto nextShape = [&](pugi::xml_node x) {
        for (auto c = x.next_sibling(); c; c = c.next_sibling())
            if (IsShape(c))
                return c;
        return pugi::xml_node();
    };
    pugi::xml_node moved;
    if (command == 0) {
        pugi::xml_node last;
        for (auto c = tree.first_child(); c; c = c.next_sibling())
            if (IsShape(c))
                last = c;
        // A shape that is already in front is left alone, since a node cannot be moved relative to
        // itself.
        if (last != n)
            moved = tree.insert_move_after(n, last);
    } else if (command == 1) {
        if (firstShape != n)
            moved = tree.insert_move_before(n, firstShape);
    } else if (command == 2) {
        if (auto nx = nextShape(n))
            moved = tree.insert_move_after(n, nx);
    } else if (command == 3) {
        if (auto pv = prevShape(n))
            moved = tree.insert_move_before(n, pv);
    }
    // Follows the node returned by the move. When nothing had to move, the handle keeps the
    // pointer it has.
    if (moved)
        m_node = moved.internal_object();
}

void Shape::ScaleWidth(double factor)
{
    // Works on the effective box, so a placeholder with an inherited size gets its own, scaled.
    // The left edge stays: 200 points wide with factor 1.5 becomes 300 to the right.
    Box b = GetBox();
    b.width *= factor;
    SetBox(b);
}

void Shape::ScaleHeight(double factor)
{
    Box b = GetBox();
    b.height *= factor;
    SetBox(b);
}

void Shape::SetFill(uint32_t bgr) { SetSolid(SpPr(Node()), bgr, kSpPrOrder); }

void Shape::SetFillTransparency(double t)
{
    auto sp = SpPr(Node());
    // Transparency is stored inside a colour, so there must be a solid fill to hold it. A solid
    // fill keeps its colour; a missing fill or one of another kind is replaced by white.
    if (!sp.child("a:solidFill"))
        SetSolid(sp, 0xFFFFFF, kSpPrOrder);
    SetAlpha(sp.child("a:solidFill"), t);
}

void Shape::SetLineColor(uint32_t bgr)
{
    // An existing line element is reused, so its width, dashes and arrowheads survive the change
    // of colour.
    auto ln = ChildOrAdd(SpPr(Node()), "a:ln", kSpPrOrder);
    SetSolid(ln, bgr, kLnOrder);
}

void Shape::SetLineTransparency(double t)
{
    auto ln = ChildOrAdd(SpPr(Node()), "a:ln", kSpPrOrder);
    // Same rule as for fills, except that the colour supplied here is black.
    if (!ln.child("a:solidFill"))
        SetSolid(ln, 0, kLnOrder);
    SetAlpha(ln.child("a:solidFill"), t);
}

void Shape::SetLineWidth(double points)
{
    auto ln = ChildOrAdd(SpPr(Node()), "a:ln", kSpPrOrder);
    // The width is an attribute of a:ln, so setting it leaves the line's colour and style as they
    // are.
    if (!ln.attribute("w"))
        ln.append_attribute("w");
    ln.attribute("w").set_value(static_cast<long long>(Emu(points)));
}

// The tag list hangs on the shape, but its relationship is looked up on the slide part, where
// TagsPart put it.
Tags Shape::GetTags() const { return ReadTags(*m_p->m, m_slide->part, NvPr(Node()).child("p:custDataLst")); }

void Shape::AddTag(std::wstring_view name, std::wstring_view value)
{
    auto nv = Nv(Node());
    // p:nvPr is the last element in the wrapper, so appending a missing one keeps the order valid.
    auto nvPr = nv.child("p:nvPr") ? nv.child("p:nvPr") : nv.append_child("p:nvPr");
    AddTagTo(*m_p->m, TagsPart(*m_p->m, m_slide->part, nvPr, kNvPrOrder), name, value);
}

void Shape::DeleteTag(std::wstring_view name)
{
    DeleteTagIn(*m_p->m, m_slide->part, NvPr(Node()).child("p:custDataLst"), name);
}

std::wstring Shape::SubAddress() const
{
    auto h = CNvPr(Node()).child("a:hlinkClick");
    if (!h)
        return {};
    // An address set through SetSubAddress is returned word for word and takes precedence over the
    // relationship.
    if (auto sub = h.attribute("vx:sub"))
        return Wide(sub.value());
    std::string type;
    const std::string target = m_p->m->TargetOf(m_slide->part, h.attribute("r:id").value(), &type);
    // Links to the web, to files or to nothing are not slide links and give an empty result.
    if (type != rel::kSlide)
        return {};
    // The address is built from the target slide's id and current position: a link to the third
    // slide, with id 258, reads " 258,3,No Title" with a leading space. The position is worked out
    // on each call, so it follows reordering.
    for (auto& s : m_p->m->slides)
        if (LowerAscii(s->part) == LowerAscii(target))
            return L" " + std::to_wstring(s->id) + L"," + std::to_wstring(m_p->m->IndexOf(s.get())) + L"," +
                   L"No Title";
    return {};
}

void Shape::SetSubAddress(std::wstring_view sub)
{
    auto c = CNvPr(Node());
    // The old link goes first in every case, so an empty address simply clears it.
    c.remove_child("a:hlinkClick");
    if (sub.empty())
        return;
    auto h = c.prepend_child("a:hlinkClick");
    h.append_attribute("r:id") = "";
    h.append_attribute("action") = "ppaction://hlinksldjump";
    // The text is kept exactly as given, spaces included, for SubAddress() to return.
    h.append_attribute("vx:sub") = Utf8(sub).c_str();
    // A number names the slide at that place now.
    std::wstring t(sub);
    // For text made only of spaces the search finds nothing, and erase then clears the whole
    // string.
    t.erase(0, t.find_first_not_of(L' '));
    while (!t.empty() && t.back() == L' ')
        t.pop_back();
    // Only plain digits count, at most five of them, which keeps std::stoi within range. An
    // address with commas is left as text.
    if (!t.empty() && t.size() < 6 && t.find_first_not_of(L"0123456789") == std::wstring::npos) {
        const int pos = std::stoi(t);
        // The slide's id is stored rather than its position, so the link keeps meaning the same
        // slide after reordering. With id 258 in third place, " 3 " stores 258; a number outside
        // the deck stores no id.
        if (pos >= 1 && pos <= m_p->SlideCount())
            h.append_attribute("vx:sid") = m_p->m->slides[size_t(pos - 1)]->id;
    }
}

// ---------------------------------------------------------------- tables

int Shape::Rows() const
{
    auto t = Tbl(Node());
    if (!t)
        throw Error("not a table");
    int n = 0;
    for (auto r = t.child("a:tr"); r; r = r.next_sibling("a:tr"))
        ++n;
    return n;
}

int Shape::Columns() const
{
    auto t = Tbl(Node());
    if (!t)
        throw Error("not a table");
    int n = 0;
    // Columns are counted in the table grid, not in the cells of a row.
    for (auto c = t.child("a:tblGrid").child("a:gridCol"); c; c = c.next_sibling("a:gridCol"))
        ++n;
    return n;
}

// Rows count from 1. Zero, negative or too large numbers run through the loop without a match and
// throw; so does a null table, which has no rows to offer.
static pugi::xml_node RowNode(pugi::xml_node tbl, int row)
{
    int i = 0;
    for (auto r = tbl.child("a:tr"); r; r = r.next_sibling("a:tr"))
        if (++i == row)
            return r;
    throw Error("row out of range");
}

Cell Shape::CellAt(int row, int column) const
{
    auto r = RowNode(Tbl(Node()), row);
    int i = 0;
    // Cells covered by a merge still have an a:tc of their own in the file, so counting elements
    // gives the grid column.
    for (auto c = r.child("a:tc"); c; c = c.next_sibling("a:tc"))
        if (++i == column)
            return Cell(m_p, m_slide, c.internal_object());
    throw Error("column out of range");
}

// The stored height is a minimum; the row grows to the tallest cell's text plus its margins. With
// a stored height of 20 and text of 30 points at default margins, the result is 30 + 3.6 + 3.6 =
// 37.2.
double Shape::RowHeight(int row) const
{
    auto r = RowNode(Tbl(Node()), row);
    double h = r.attribute("h").as_double() / kEmuPerPoint;
    for (auto c = r.child("a:tc"); c; c = c.next_sibling("a:tc")) {
        // A cell that continues a vertical merge shows no text of its own, so it must not stretch
        // the row.
        if (c.attribute("vMerge").as_bool())
            continue;
        auto pr = c.child("a:tcPr");
        // An absent margin means the format's default of 45720 units, not zero.
        const double mt = (pr.attribute("marT") ? pr.attribute("marT").as_double() : 45720) / kEmuPerPoint;
        const double mb = (pr.attribute("marB") ? pr.attribute("marB").as_double() : 45720) / kEmuPerPoint;
        if (auto body = c.child("a:txBody")) {
            TextFrame f(m_p, m_slide, c.internal_object(), body.internal_object());
            h = std::max(h, f.BoundHeight() + mt + mb);
        }
    }
    return h;
}

void Shape::AddRow(int before)
{
    auto t = Tbl(Node());
    if (!t)
        throw Error("not a table");
    const int rows = Rows();
    if (rows == 0)
        throw Error("table has no rows");
    // A valid position copies that row and places the copy in front of it; any other value copies
    // the last row to the end. In a table of three, 2 yields a new row 2, while 0 and 4 both yield
    // a new row 4.
    pugi::xml_node model = RowNode(t, before >= 1 && before <= rows ? before : rows);
    pugi::xml_node copy = before >= 1 && before <= rows ? t.insert_copy_before(model, model)
                                                         : t.insert_copy_after(model, RowNode(t, rows));
    // The copy is there for its formatting, so the text is emptied in each cell that has a body.
    for (auto c = copy.child("a:tc"); c; c = c.next_sibling("a:tc"))
        if (auto body = c.child("a:txBody"))
            TextFrame(m_p, m_slide, c.internal_object(), body.internal_object()).SetText(L"");
}

void Shape::DeleteRow(int row)
{
    auto t = Tbl(Node());
    // RowNode throws for a bad number before anything is removed.
    t.remove_child(RowNode(t, row));
}

void Shape::FitTable()
{
    auto n = Node();
    auto t = Tbl(n);
    // Does nothing for other shapes, whereas Rows() and Columns() throw.
    if (!t)
        return;
    double total = 0;
    int i = 0;
    for (auto r = t.child("a:tr"); r; r = r.next_sibling("a:tr")) {
        // RowHeight() starts from the stored height, so fitting makes rows taller where the text
        // needs it and doesn't shrink them.
        const double h = RowHeight(++i);
        r.attribute("h").set_value(static_cast<long long>(Emu(h)));
        total += h;
    }
    // The frame must agree with its rows, so their sum is written as its height.
    if (auto ext = n.child("p:xfrm").child("a:ext"))
        ext.attribute("cy").set_value(static_cast<long long>(Emu(total)));
}

TextFrame Cell::Text() const
{
    pugi::xml_node tc(m_tc);
    auto body = tc.child("a:txBody");
    // Even reading may add a minimal body here, so that the returned frame has a node to work on.
    // It goes to the front because a:txBody must precede a:tcPr, and it needs one paragraph to be
    // valid.
    if (!body) {
        body = tc.prepend_child("a:txBody");
        body.append_child("a:bodyPr");
        body.append_child("a:lstStyle");
        body.append_child("a:p");
    }
    return TextFrame(m_p, m_slide, m_tc, body.internal_object());
}

static pugi::xml_node TcPr(pugi::xml_node tc)
{
    if (auto p = tc.child("a:tcPr"))
        return p;
    // Cell properties come after the text body in the schema, hence the insertion behind it.
    return tc.insert_child_after("a:tcPr", tc.child("a:txBody"));
}

// Borders precede the fill in cell properties, so a fill cannot just be put in front.
static const std::initializer_list<const char*> kTcPrOrder = {
    "a:lnL", "a:lnR", "a:lnT", "a:lnB", "a:lnTlToBr", "a:lnBlToTr", "a:cell3D", "a:noFill", "a:solidFill",
    "a:gradFill", "a:blipFill", "a:pattFill", "a:grpFill", "a:headers", "a:extLst"};

void Cell::SetFill(uint32_t bgr) { SetSolid(TcPr(pugi::xml_node(m_tc)), bgr, kTcPrOrder); }

void Cell::SetFillVisible(bool visible)
{
    auto pr = TcPr(pugi::xml_node(m_tc));
    if (visible) {
        // Only an explicit a:noFill is turned into white. A cell with its own fill, or with none
        // stated, already counts as visible and is left unchanged.
        if (pr.child("a:noFill")) {
            pr.remove_child("a:noFill");
            SetSolid(pr, 0xFFFFFF, kTcPrOrder);
        }
    } else {
        // Existing fills are cleared first, because a:noFill is one of the same exclusive choices.
        for (const char* f : {"a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill", "a:grpFill"})
            pr.remove_child(f);
        if (!pr.child("a:noFill"))
            InsertOrdered(pr, "a:noFill", kTcPrOrder);
    }
}

std::pair<bool, uint32_t> Cell::Fill() const
{
    auto pr = pugi::xml_node(m_tc).child("a:tcPr");
    if (pr.child("a:noFill"))
        return {false, 0};
    auto clr = pr.child("a:solidFill").child("a:srgbClr");
    // A fill without a direct RGB value, such as a theme colour or one left to the table style, is
    // reported as visible with colour 0.
    if (!clr)
        return {true, 0};
    const unsigned long v = std::strtoul(clr.attribute("val").value(), nullptr, 16);
    // Swaps red and blue, the reverse of Hex(): "112233" is read as 0x112233 and returned as
    // 0x332211.
    return {true, uint32_t(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16))};
}

// ---------------------------------------------------------------- media timing

void Shape::AddMediaPlay(Start start)
{
    auto n = Node();
    auto& d = *m_p->m;
    auto sld = d.Doc(m_slide->part).child("p:sld");
    const std::string spid = CNvPr(n).attribute("id").value();
    auto timing = sld.child("p:timing");
    // Time node ids must be unique on the slide, so numbering goes on from the highest in use. On
    // a slide without timing the nodes become root 1, main sequence 2, group 3, step 4, effect 5,
    // command 6 and media node 7.
    int ctn = 0;
    if (timing)
        for (auto x : timing.select_nodes(".//p:cTn"))
            ctn = std::max(ctn, x.node().attribute("id").as_int());
    pugi::xml_node mainChildren;
    if (timing)
        if (auto x = timing.select_node(".//p:cTn[@nodeType='mainSeq']/p:childTnLst"))
            mainChildren = x.node();
    pugi::xml_node rootChildren;
    // Without a main sequence the skeleton is built from scratch: a root p:par holding a p:seq,
    // whose child list takes the effects. An existing timing element lacking one is replaced.
    if (!timing || !mainChildren) {
        if (timing)
            sld.remove_child(timing);
        timing = InsertOrdered(sld, "p:timing", kSldOrder);
        auto root = timing.append_child("p:tnLst").append_child("p:par").append_child("p:cTn");
        root.append_attribute("id") = ++ctn;
        root.append_attribute("dur") = "indefinite";
        root.append_attribute("restart") = "never";
        root.append_attribute("nodeType") = "tmRoot";
        rootChildren = root.append_child("p:childTnLst");
        auto seq = rootChildren.append_child("p:seq");
        seq.append_attribute("concurrent") = "1";
        seq.append_attribute("nextAc") = "seek";
        auto main = seq.append_child("p:cTn");
        main.append_attribute("id") = ++ctn;
        main.append_attribute("dur") = "indefinite";
        main.append_attribute("nodeType") = "mainSeq";
        mainChildren = main.append_child("p:childTnLst");
        for (const char* lst : {"p:prevCondLst", "p:nextCondLst"}) {
            auto cond = seq.append_child(lst).append_child("p:cond");
            // The third character tells the lists apart: 'p' in "p:prevCondLst", 'n' in
            // "p:nextCondLst".
            cond.append_attribute("evt") = lst[2] == 'p' ? "onPrev" : "onNext";
            cond.append_attribute("delay") = "0";
            cond.append_child("p:tgtEl").append_child("p:sldTgt");
        }
    } else {
        rootChildren = timing.select_node(".//p:cTn[@nodeType='tmRoot']/p:childTnLst").node();
    }
    // The start condition below refers to the main sequence by this id.
    const int mainId = mainChildren.parent().attribute("id").as_int();
    // With the previous effect: beside it, in the last step of the last group.
    pugi::xml_node step;
    // Walks to the last step of the last group. If anything on the way is missing or is not a
    // p:par, step stays null and the effect gets a group of its own.
    if (start == Start::WithPrevious)
        if (auto group = mainChildren.last_child(); std::string_view(group.name()) == "p:par")
            if (auto last = group.child("p:cTn").child("p:childTnLst").last_child();
                std::string_view(last.name()) == "p:par")
                step = last.child("p:cTn").child("p:childTnLst");
    if (!step) {
        // A group of its own, begun with the sequence: one step at no delay.
        auto par = mainChildren.append_child("p:par").append_child("p:cTn");
        par.append_attribute("id") = ++ctn;
        par.append_attribute("fill") = "hold";
        auto st = par.append_child("p:stCondLst");
        // The indefinite condition by itself would wait for a click. The second one fires when the
        // main sequence begins, so playback starts without one.
        st.append_child("p:cond").append_attribute("delay") = "indefinite";
        auto onBegin = st.append_child("p:cond");
        onBegin.append_attribute("evt") = "onBegin";
        onBegin.append_attribute("delay") = "0";
        onBegin.append_child("p:tn").append_attribute("val") = mainId;
        auto inner = par.append_child("p:childTnLst").append_child("p:par").append_child("p:cTn");
        inner.append_attribute("id") = ++ctn;
        inner.append_attribute("fill") = "hold";
        inner.append_child("p:stCondLst").append_child("p:cond").append_attribute("delay") = "0";
        step = inner.append_child("p:childTnLst");
    }
    auto eff = step.append_child("p:par").append_child("p:cTn");
    eff.append_attribute("id") = ++ctn;
    eff.append_attribute("presetID") = "1";
    eff.append_attribute("presetClass") = "mediacall";
    eff.append_attribute("presetSubtype") = "0";
    eff.append_attribute("fill") = "hold";
    // Delete() finds effects by the word "Effect" in this attribute, so both values must contain
    // it.
    eff.append_attribute("nodeType") = start == Start::WithPrevious ? "withEffect" : "afterEffect";
    eff.append_child("p:stCondLst").append_child("p:cond").append_attribute("delay") = "0";
    auto cmd = eff.append_child("p:childTnLst").append_child("p:cmd");
    cmd.append_attribute("type") = "call";
    // The command starts playback at the beginning of the video; the media node below only
    // describes it.
    cmd.append_attribute("cmd") = "playFrom(0.0)";
    auto bhvr = cmd.append_child("p:cBhvr");
    auto c = bhvr.append_child("p:cTn");
    c.append_attribute("id") = ++ctn;
    c.append_attribute("dur") = "1";
    c.append_attribute("fill") = "hold";
    bhvr.append_child("p:tgtEl").append_child("p:spTgt").append_attribute("spid") = spid.c_str();
    // The media node of the shape.
    auto video = rootChildren.append_child("p:video");
    // The media node belongs to the root's children, beside the main sequence and not inside it.
    auto node = video.append_child("p:cMediaNode");
    node.append_attribute("vol") = "80000";
    auto mc = node.append_child("p:cTn");
    mc.append_attribute("id") = ++ctn;
    mc.append_attribute("fill") = "hold";
    mc.append_attribute("display") = "0";
    // An indefinite delay keeps the media from starting by itself; the command above does that.
    mc.append_child("p:stCondLst").append_child("p:cond").append_attribute("delay") = "indefinite";
    // The command and the media node both name the shape by id, and this is how Delete() finds and
    // removes the two.
    node.append_child("p:tgtEl").append_child("p:spTgt").append_attribute("spid") = spid.c_str();
}

} // namespace ooxml::pptx
