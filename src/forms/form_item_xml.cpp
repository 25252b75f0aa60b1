// Output and input of item values at their XmlPath.
#include "forms/form_xml.h"

#include <climits>
#include <vector>

#include "core/text_util.h"
#include "forms/form_services.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Keeps blank steps and returns at least one: "A/B/" gives "A", "B" and "", and a blank text gives
// one blank step. Callers may therefore use back() unchecked, and they take a blank last step as
// no target.
std::vector<std::wstring> SplitSteps(const std::wstring& text)
{
    std::vector<std::wstring> steps;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find(L'/', start);
        steps.push_back(text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos)
            return steps;
        start = slash + 1;
    }
}

// The occurrence number after '[': its digits, saturated; what follows is ignored.
int32_t ReadOccurrence(const std::wstring& step, size_t bracket)
{
    // Clipping after each digit keeps the product far inside 64 bits however long the number is.
    // "[3]" and "[+3]" both give 3; a bracket without digits gives 0.
    int64_t n = 0;
    size_t i = bracket + 1;
    if (i < step.size() && step[i] == L'+') // a dynamic row's index: "[+n]"
        ++i;
    for (; i < step.size() && iswdigit(step[i]); ++i)
        n = std::min<int64_t>(n * 10 + (step[i] - L'0'), INT32_MAX);
    return int32_t(n);
}

int32_t CountChildren(XmlCursor& xml, const std::wstring& name)
{
    // FindChildElem goes on from the current child, so the position is reset before the count, and
    // again after it for the caller's next search.
    xml.ResetChildPos();
    int32_t n = 0;
    while (xml.FindChildElem(name))
        ++n;
    xml.ResetChildPos();
    return n;
}

// The children from the first one of that name to the last child, of any name: the
// positions the selection below counts.
int32_t CountFromFirst(XmlCursor& xml, const std::wstring& name)
{
    xml.ResetChildPos();
    // For the children A, B, A, C and the name B the result is 3: B itself, then A and C. It is 0
    // when no child has the name.
    int32_t n = 0;
    if (xml.FindChildElem(name))
        for (n = 1; xml.FindChildElem(); ++n) {
        }
    xml.ResetChildPos();
    return n;
}

// Selects the child `number` (1-based): the first child of the name, then as many
// following children of any name as number - 1. False when there are not enough.
bool SelectChild(XmlCursor& xml, const std::wstring& name, int64_t number)
{
    // The search must start at the first child. A number below 2 selects the first child of the
    // name. For the children A, B, A, the name A and number 2 select B, so callers compare the tag
    // afterwards.
    xml.ResetChildPos();
    if (!xml.FindChildElem(name))
        return false;
    for (int64_t i = 1; i < number; ++i)
        if (!xml.FindChildElem())
            return false;
    return true;
}

// The line figure is fixed by the caller and tells two failures apart: 1894 when the position
// cannot be used or reached, 1902 when it holds an element of another name.
std::wstring LocateError(int line, int64_t number, const std::wstring& name)
{
    return GlobalUtil::FormatText(L"At line %d unable to locate instance %d of element %s", line, int(number), name);
}

bool ParseRoot(const std::wstring& path, size_t& second, std::wstring& root)
{
    // The search starts behind the leading slash, which callers check first. "/Root/A" gives root
    // "Root" and second 5; a path with a root alone fails.
    second = path.find(L'/', 1);
    if (second == std::wstring::npos)
        return false;
    root = path.substr(1, second - 1);
    return true;
}

} // namespace

// Creates the elements of the path as needed and calls write while the cursor is inside the last
// one. Returns true only if write was called. The error text is a separate signal: it can be set
// on success, and some failures leave it blank.
bool StoreAtXmlPath(XmlCursor& xml, const std::wstring& path, kXmlInstanceList& instances, int32_t groupKey,
                    std::wstring& error, const std::function<void(XmlCursor&)>& write)
{
    size_t second = 0;
    std::wstring root;
    if (path.empty() || path[0] != L'/' || !ParseRoot(path, second, root)) {
        error = L"Malformed XML path";
        return false;
    }
    if (root.empty()) {
        error = L"Root item name is empty";
        return false;
    }
    if (path.find(L' ') != std::wstring::npos) {
        error = L"XML path contains one or more spaces";
        return false;
    }
    if (root.find(L'[') != std::wstring::npos) {
        error = L"Root item contains instance selector";
        return false;
    }
    // The root is compared exactly, letter case included. Only a document without any element gets
    // a new root.
    xml.ResetPos();
    if (xml.FindElem()) {
        if (xml.GetTagName() != root) {
            error = L"Root element mismatch";
            return false;
        }
    } else if (!xml.AddElem(root)) {
        xml.ResetPos();
        return false;
    }
    const std::vector<std::wstring> steps = SplitSteps(path.substr(second + 1));
    // Kept in step with the loop so that the path up to a selector can be cut out of the whole
    // path below.
    size_t consumed = second + 1;  // where the current step starts in path
    for (size_t s = 0; s + 1 < steps.size(); ++s) {
        const std::wstring& step = steps[s];
        const size_t bracket = step.find(L'[');
        if (bracket == std::wstring::npos) {
            xml.ResetChildPos();
            // An existing child of the name is shared, so items with a common parent path end up
            // in one element. A blank step, as in "/Root//A", fails without an error text.
            if (step.empty() || (!xml.FindChildElem(step) && !xml.AddChildElem(step))) {
                xml.ResetPos();
                return false;
            }
            xml.IntoElem();
        } else if (bracket == 0) {
            error = L"Element name begins with bracket";
            xml.ResetPos();
            return false;
        } else {
            const int32_t occurrence = ReadOccurrence(step, bracket);
            const std::wstring name = step.substr(0, bracket);
            // For "/Root/Line[2]/Qty" consumed is 6 and bracket 4, which gives "/root/line".
            // Selectors of earlier steps stay in the text, so an inner list is numbered separately
            // for each outer instance.
            const std::wstring instancePath = GlobalUtil::ToLower(path.substr(0, consumed + bracket));
            const int32_t count = CountFromFirst(xml, name);
            kXmlInstance* record = nullptr;
            for (auto& r : instances)
                if (r->path == instancePath && r->groupKey == groupKey)
                    record = r.get();
            if (!record) {
                auto made = std::make_unique<kXmlInstance>();
                made->path = instancePath;
                made->groupKey = groupKey;
                // The first use of a path and group key fixes where its numbering starts, behind
                // all that is there. With 3 positions present base is 4: occurrence 0 goes to
                // position 4 and occurrence 2 to 6. Later calls find the record and reach the same
                // elements again, though the count has grown.
                made->base = count + 1;
                record = made.get();
                instances.push_back(std::move(made));
            }
            // Summed in 64 bits because the occurrence can be as large as INT32_MAX.
            const int64_t number = int64_t(record->base) + occurrence;
            // Tested before anything is added, so a huge selector cannot fill the document with
            // elements.
            if (number - count > kXmlMaxAddedInstances) {
                error = LocateError(1894, number, name);
                xml.ResetPos();
                return false;
            }
            // Gaps are filled with elements of the same name: with a count of 3 and number 6,
            // three are added. If adding fails, SelectChild below finds too few and reports it.
            for (int64_t n = count; n < number; ++n) {
                xml.ResetChildPos();
                if (!xml.AddChildElem(name))
                    break;
            }
            if (!SelectChild(xml, name, number)) {
                error = LocateError(1894, number, name);
                xml.ResetPos();
                return false;
            }
            // Positions count siblings of any name, so the one reached may belong to another
            // element; writing into that would mix the two.
            if (!GlobalUtil::EqualsNoCase(xml.GetChildTagName(), name)) {
                error = LocateError(1902, number, name);
                xml.ResetPos();
                return false;
            }
            record->highest = int32_t(std::max<int64_t>(record->highest, number));
            xml.IntoElem();
        }
        // The extra one is the slash behind the step.
        consumed += step.size() + 1;
    }
    const std::wstring& last = steps.back();
    bool written = false;
    // A path that ends in a slash has its parent elements created but no value written, and the
    // result is false.
    if (!last.empty()) {
        xml.ResetChildPos();
        // An element that already exists sets the error, yet the value is still written into it
        // and the result is true. Callers that want to know must look at the error text.
        if (xml.FindChildElem(last)) {
            error = GlobalUtil::FormatText(L"XML path %s already exists in the output XML", path);
        } else if (!xml.AddChildElem(last)) {
            xml.ResetPos();
            return false;
        }
        xml.IntoElem();
        write(xml);
        xml.OutOfElem();
        written = true;
    }
    xml.ResetPos();
    return written;
}

// The counterpart of StoreAtXmlPath for input: it adds nothing, and read is called only if every
// step below the root is found. The root's name must be well formed but is not compared with the
// document's.
bool LoadFromXmlPath(XmlCursor& xml, const std::wstring& path, const std::function<void(XmlCursor&)>& read)
{
    size_t second = 0;
    std::wstring root;
    if (path.empty() || path[0] != L'/' || !ParseRoot(path, second, root) || root.empty() ||
        root.find(L'[') != std::wstring::npos)
        return false;
    xml.ResetPos();
    if (!xml.FindElem())
        return false;
    const std::vector<std::wstring> steps = SplitSteps(path.substr(second + 1));
    for (size_t s = 0; s + 1 < steps.size(); ++s) {
        const std::wstring& step = steps[s];
        const size_t bracket = step.find(L'[');
        if (bracket == std::wstring::npos) {
            xml.ResetChildPos();
            if (step.empty() || !xml.FindChildElem(step)) {
                xml.ResetPos();
                return false;
            }
            xml.IntoElem();
            continue;
        }
        // Input insists on the closing bracket, while output also accepts a selector without one.
        if (bracket == 0 || step.find(L']', bracket) == std::wstring::npos) {
            xml.ResetPos();
            return false;
        }
        const int32_t number = ReadOccurrence(step, bracket);
        const std::wstring name = step.substr(0, bracket);
        // Selectors count from 0, hence the + 1. CountChildren counts the name alone but
        // SelectChild steps over all names: with the children A, B, A, "A[1]" passes the count of
        // 2, lands on B and fails the tag comparison.
        if (number >= CountChildren(xml, name) || !SelectChild(xml, name, int64_t(number) + 1) ||
            !GlobalUtil::EqualsNoCase(xml.GetChildTagName(), name)) {
            xml.ResetPos();
            return false;
        }
        xml.IntoElem();
    }
    const std::wstring& last = steps.back();
    bool done = false;
    if (!last.empty()) {
        xml.ResetChildPos();
        if (xml.FindChildElem(last)) {
            xml.IntoElem();
            read(xml);
            xml.OutOfElem();
            done = true;
        }
    }
    xml.ResetPos();
    return done;
}

// ---- the item's part ------------------------------------------------------------------

namespace {

std::wstring FullPath(const formItem& item, kFormDocument* document, kDrawing* drawing, const std::wstring& prefix)
{
    std::wstring path = item.GetProperty(ItemProp::XmlPath);
    // A blank path means that the item takes no part in the XML, so it is returned before a prefix
    // could make it look usable.
    if (path.empty())
        return path;
    if (path[0] != L'/')
        path.insert(0, 1, L'/');
    // Only for documents of type 1: a form whose name equals master property 16 or 17 has its
    // items moved below the image or stream list. Input passes no document and no drawing, so its
    // paths skip this.
    if (document && drawing && document->GetDocType() == 1) {
        if (drawing->GetName() == FormGlobals().GetFormsetMasterProperty(document, 16))
            path = L"/Attachments/ImageList/Image" + path;
        else if (drawing->GetName() == FormGlobals().GetFormsetMasterProperty(document, 17))
            path = L"/Attachments/StreamList/Stream" + path;
    }
    // Added last, so it is the outermost step: "Form/Name" with the prefix "Case" becomes
    // "/Case/Form/Name".
    if (!prefix.empty())
        path = L"/" + prefix + path;
    return path;
}

} // namespace

void formItem::StoreToXmlOutput(XmlCursor& xml, kFormDocument* document, kDrawing* drawing,
                                const std::wstring& prefix, kXmlInstanceList& instances, int32_t groupKey,
                                const kParentResources* context, kXmlErrorMap* errors)
{
    const std::wstring path = FullPath(*this, document, drawing, prefix);
    if (path.empty()) {
        xml.ResetPos();
        return;
    }
    std::wstring error;
    // The return value is not needed, since only the error text is recorded. The lambda holds
    // references to this call's arguments, which is sound because StoreAtXmlPath runs it before
    // returning.
    StoreAtXmlPath(xml, path, instances, groupKey, error,
                   [&](XmlCursor& x) { WriteXmlValue(x, document, drawing, context, errors); });
    // ValidateProperties looks up a key of this same form. A later error for the same form and
    // item replaces the earlier one.
    if (!error.empty() && errors)
        (*errors)[(drawing ? drawing->GetDisplayName() : std::wstring()) + L"::" + GetName()] = error;
}

void formItem::LoadFromXmlInput(XmlCursor& xml, const kParentResources* resources, const std::wstring& prefix)
{
    const std::wstring path = FullPath(*this, nullptr, nullptr, prefix);
    if (path.empty()) {
        xml.ResetPos();
        return;
    }
    // When the path is not in the document, ReadXmlValue is not called and the item keeps its
    // value.
    LoadFromXmlPath(xml, path, [&](XmlCursor& x) { ReadXmlValue(x, resources); });
}

void formItem::WriteXmlValue(XmlCursor& xml, kFormDocument*, kDrawing*, const kParentResources*, kXmlErrorMap*)
{
    // The cursor is already inside the target element, so setting its data is enough.
    xml.SetData(GetDataText());
}

// Leaves the item as it is, so what WriteXmlValue above puts out is not taken back by this
// version.
void formItem::ReadXmlValue(XmlCursor&, const kParentResources*) {}
