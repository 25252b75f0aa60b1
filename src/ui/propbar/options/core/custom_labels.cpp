/*
 * Builds a formset's list of texts from its localisation XML, lays the user's replacements from a
 * second XML file over it and writes the changed ones back. LocalisationLabelTexts fills the list
 * with text equal to loc, LoadCustomLabels changes text where a stored entry has the same loc, and
 * SaveCustomLabels takes an entry as customised when the two differ. The list must therefore exist
 * before the merge. A save compares the stored list with the new one as text and leaves the file
 * alone when they agree, so its guid survives.
 */
#include "ui/propbar/options/core/custom_labels.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/fs_path.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

namespace options {

namespace {

std::filesystem::path LabelFilePath(const std::wstring& path) { return FileUtil::ToFsPath(path); }

// The custom label document of `entries` with a new guid.
std::wstring BuildLabelDocument(const std::wstring& name, const std::vector<LabelText>& entries)
{
    // The guid differs at each call, so whole documents never compare equal; SaveCustomLabels
    // compares just the stringList element. Values inside attributes also need their quotes
    // escaped, which the element text below does not.
    std::wstring doc = L"<formset Name=\"" + XmlCursor::EscapeText(name, XmlCursor::MNF_ESCAPEQUOTES) + L"\" guid=\"" +
                       GlobalUtil::NewGuidString() + L"\">\n<stringList>\n";
    // This line stands inside stringList and so takes part in the comparison made on saving.
    if (!entries.empty())
        doc += L"<!--customized text-->\n";
    for (const LabelText& e : entries)
        doc += L"<CustText LocText=\"" + XmlCursor::EscapeText(e.loc, XmlCursor::MNF_ESCAPEQUOTES) + L"\">" + XmlCursor::EscapeText(e.text) +
               L"</CustText>\n";
    doc += L"</stringList>\n</formset>\n";
    return doc;
}

bool WriteLabelDocument(const std::wstring& path, const std::wstring& doc, std::wstring* error)
{
    std::error_code ec;
    const std::filesystem::path p = LabelFilePath(path);
    // A folder that cannot be made is not reported here: the temporary file then fails to open,
    // and rename sets ec anew.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    // Written beside the target, so the rename stays within one folder and the old file remains
    // whole until it is replaced.
    const std::filesystem::path tmp = p.string() + ".tmp";
    {
        // The block closes the stream before the rename, so the buffered bytes are in the file
        // when it takes the target's name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        const std::string bytes = Unicode::ToUtf8(doc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            if (error)
                *error = L"cannot write " + path;
            return false;
        }
    }
    std::filesystem::rename(tmp, p, ec);
    if (ec && error)
        *error = L"cannot write " + path + L": " + Unicode::FromUtf8(ec.message());
    return !ec;
}

// Nesting deeper than this is not walked.
constexpr int kLocTextMaxDepth = 64;

// Walks depth first, in document order. Only the direct parent decides an exclusion: in
// <formGroup><item><LocText>A</LocText></item></formGroup> the parent is item, so A is taken.
void WalkLocTexts(XmlCursor& x, const std::wstring& parent, int depth, std::vector<std::wstring>& out)
{
    while (x.FindElem()) {
        const std::wstring tag = x.GetTagName();
        if (tag == L"LocText" && x.GetAttrib(L"ExcludeCust").empty() && !GlobalUtil::EqualsNoCase(parent, L"FormNavLabel") &&
            !GlobalUtil::EqualsNoCase(parent, L"formGroup")) {
            std::wstring text = x.GetData();
            if (!text.empty())
                out.push_back(std::move(text));
        }
        // The depth is tested first, so the cursor never enters a level it would not leave again
        // through OutOfElem. Elements at depth 64 are still examined, but their children are not.
        if (depth < kLocTextMaxDepth && x.IntoElem()) {
            WalkLocTexts(x, tag, depth + 1, out);
            x.OutOfElem();
        }
    }
}

} // namespace

std::vector<std::wstring> CollectLocTexts(const std::wstring& localisation)
{
    std::vector<std::wstring> out;
    XmlCursor x;
    if (x.SetDoc(localisation))
        WalkLocTexts(x, L"", 0, out);
    return out;
}

std::vector<LabelText> MakeLabelTexts(std::vector<std::wstring> locTexts)
{
    // unique drops only neighbours, so equal texts must first be brought together by an exact
    // sort. zebra, apple, Banana, Apple, apple becomes Apple, Banana, apple, zebra, and the second
    // sort makes it Apple, apple, Banana, zebra.
    std::sort(locTexts.begin(), locTexts.end());
    locTexts.erase(std::unique(locTexts.begin(), locTexts.end()), locTexts.end());
    // Listed without regard to case; texts that differ only in case keep their order.
    std::stable_sort(locTexts.begin(), locTexts.end(), [](const std::wstring& a, const std::wstring& b) {
        return GlobalUtil::CompareNoCase(a, b) < 0;
    });
    std::vector<LabelText> out;
    for (std::wstring& t : locTexts)
        if (!t.empty())
            out.push_back({t, t});
    return out;
}

// Takes only entries directly inside the stringList below the root, whereas MergeCustomTexts takes
// them at other depths too.
std::vector<LabelText> ParseCustomTexts(const std::wstring& document)
{
    std::vector<LabelText> out;
    XmlCursor x;
    if (!x.SetDoc(document) || !x.FindElem())
        return out;
    x.IntoElem();
    if (!x.FindElem(L"stringList"))
        return out;
    x.IntoElem();
    while (x.FindElem(L"CustText"))
        out.push_back({x.GetAttrib(L"LocText"), x.GetData()});
    return out;
}

namespace {

// Every CustText element of the document, at any depth, in document order.
void WalkCustTexts(XmlCursor& x, int depth, std::vector<LabelText>& out)
{
    while (x.FindElem()) {
        if (x.GetTagName() == L"CustText")
            out.push_back({x.GetAttrib(L"LocText"), x.GetData()});
        if (depth < kLocTextMaxDepth && x.IntoElem()) {
            WalkCustTexts(x, depth + 1, out);
            x.OutOfElem();
        }
    }
}

// The stringList element below the root as written, with all it holds; false when there is none.
bool StringListText(const std::wstring& document, std::wstring& text)
{
    XmlCursor x;
    if (!x.SetDoc(document) || !x.FindElem() || !x.IntoElem() || !x.FindElem(L"stringList"))
        return false;
    text = x.GetSubDoc();
    return true;
}

} // namespace

void MergeCustomTexts(std::vector<LabelText>& texts, const std::wstring& document)
{
    std::vector<LabelText> entries;
    XmlCursor x;
    if (x.SetDoc(document))
        WalkCustTexts(x, 0, entries);
    // Entries matched by comparing the attribute value itself.
    for (const LabelText& custom : entries) {
        // The first match is enough, as MakeLabelTexts leaves no loc twice. Entries are applied in
        // document order, so a later one for the same loc overwrites an earlier one.
        auto it = std::find_if(texts.begin(), texts.end(), [&](const LabelText& t) { return t.loc == custom.loc; });
        if (it != texts.end())
            it->text = custom.text;
    }
}

bool ReadCustomLabelFile(const std::wstring& path, std::wstring& document)
{
    std::error_code ec;
    const std::filesystem::path p = LabelFilePath(path);
    // The size is checked before the buffer is allocated; a missing file sets ec and ends here as
    // well.
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxCustomLabelFile)
        return false;
    std::ifstream in(p, std::ios::binary);
    std::string bytes(size_t(size), '\0');
    // A file that shrank after its size was taken sets the fail bit, so the result is false and
    // document keeps its old value. An empty file succeeds with an empty document.
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (!in)
        return false;
    document = Unicode::FromUtf8(bytes);
    return true;
}

std::vector<LabelText> LocalisationLabelTexts(const std::wstring& localisationPath,
                                              const std::function<std::wstring()>& buildDefault)
{
    std::wstring localisation;
    XmlCursor parsed;
    // FindElem also turns down a document without a root element. A file that parses but holds no
    // customisable text does not fall back: its list is simply empty.
    if (!ReadCustomLabelFile(localisationPath, localisation) || !parsed.SetDoc(localisation) || !parsed.FindElem())
        localisation = buildDefault ? buildDefault() : std::wstring();
    return MakeLabelTexts(CollectLocTexts(localisation));
}

void LoadCustomLabels(LabelFormset& formset)
{
    std::wstring doc;
    if (ReadCustomLabelFile(formset.customPath, doc))
        MergeCustomTexts(formset.texts, doc);
}

LabelSave SaveCustomLabels(const LabelFormset& formset, std::wstring* error)
{
    std::vector<LabelText> customised;
    for (const LabelText& t : formset.texts)
        if (t.text != t.loc)
            customised.push_back(t);
    std::error_code ec;
    const bool exists = std::filesystem::exists(LabelFilePath(formset.customPath), ec);
    if (customised.empty() && !exists)
        return LabelSave::Unchanged;
    const std::wstring doc = BuildLabelDocument(formset.fileName, customised);
    // Skipped when nothing is customised: an existing file is then written again with an empty
    // list and a new guid.
    if (!customised.empty() && exists) {
        // Kept when the two lists are the same text.
        std::wstring old, oldList, newList;
        // A stored file that cannot be read or has no stringList counts as different and is
        // replaced.
        if (ReadCustomLabelFile(formset.customPath, old) && StringListText(old, oldList) &&
            StringListText(doc, newList) && oldList == newList)
            return LabelSave::Unchanged;
    }
    return WriteLabelDocument(formset.customPath, doc, error) ? LabelSave::Written : LabelSave::Failed;
}

} // namespace options
