/*
 * Collects briefing items one at a time, turns each finished item into a row of its table and
 * answers searches over those rows. Setters fill a current record and its side lists; a save
 * passes both to Append, which checks them, moves the text into one flat row and leaves the record
 * blank for the next item. Lookups therefore see an item only after its save. Text, colour and
 * geometry helpers complete the class.
 */
#include "parvex/builder/form_item_info.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/main_module.h"
#include "parvex/driver/vb.h"

#include <cmath>

#include "core/text_util.h"

namespace parvex {

// Each size is the highest field constant of that kind plus one: kLinkCount is 4, so a form item
// gets 5 fields. Setters index these records without a range check, so a new field needs a larger
// size here.
FormItemInfoCls::FormItemInfoCls()
    : m_formItem(5), m_photo(10), m_video(10), m_diagram(8), m_cell(5), m_highlight(4), m_customImage(6), m_logo(3)
{
    InitializeContainers();
}

// Settings, the logo and half-filled current records survive this reset; saved rows, side lists
// and table names do not.
void FormItemInfoCls::InitializeContainers()
{
    for (Table* t : {&m_formItems, &m_photos, &m_videos, &m_diagrams, &m_tableCells, &m_highlights, &m_customImages,
                     &m_frameColors, &m_diagramLinkList, &m_slideCounters})
        t->assign(1, Record{});
    for (auto* l : {&m_formLinks, &m_dgmLinks, &m_photoMeta[0], &m_photoMeta[1], &m_photoMeta[2], &m_photoMeta[3],
                    &m_videoMeta[0], &m_videoMeta[1], &m_videoMeta[2], &m_videoMeta[3]})
        l->assign(1, std::wstring());
    m_tableNames.assign(1, std::wstring());
    m_duplicates = 0;
}

void FormItemInfoCls::SetIndexed(std::vector<std::wstring>& list, int k, std::wstring v)
{
    if (k < 0 || k > 32767)
        Raise(vberr::kSubscript);
    // The resize also shrinks: setting entry 3 and then entry 1 leaves a list of size 2. Fill a
    // list in ascending order.
    list.resize(size_t(k) + 1);
    list[size_t(k)] = std::move(v);
}

bool FormItemInfoCls::Append(Table& table, Record& current, const std::wstring* countField,
                             std::vector<std::vector<std::wstring>*> lists)
{
    // The count field is part of current, so it has to be read before the fields are moved out
    // below.
    int16_t count = 0;
    if (countField && !countField->empty())
        count = CInt(*countField);
    // All lists are checked before anything moves, so an error here leaves the item intact. Entry
    // 0 is not saved, so a count of 2 needs lists of at least 3 entries.
    for (auto* l : lists)
        if (count > 0 && size_t(count) >= l->size())
            Raise(vberr::kSubscript);
    // A table of size 32767 still takes a row, which gets index 32767, the largest an int16_t can
    // hold.
    if (table.size() > 32767)
        Raise(vberr::kOverflow);
    Record record;
    record.reserve(current.size() + size_t(std::max<int16_t>(count, 0)) * lists.size());
    for (auto& f : current) {
        record.push_back(std::move(f));
        f.clear();
    }
    // List values are interleaved by k: with count 2 and lists A and B the row ends A1, B1, A2,
    // B2. A zero or negative count adds nothing.
    for (int k = 1; k <= count; ++k)
        for (auto* l : lists) {
            record.push_back(std::move((*l)[size_t(k)]));
            (*l)[size_t(k)].clear();
        }
    table.push_back(std::move(record));
    return true;
}

bool FormItemInfoCls::SaveFormItem() { return Append(m_formItems, m_formItem, &m_formItem[field::kLinkCount], {&m_formLinks}); }
bool FormItemInfoCls::SavePhotoItem()
{
    return Append(m_photos, m_photo, &m_photo[field::kMetaCount],
                  {&m_photoMeta[0], &m_photoMeta[1], &m_photoMeta[2], &m_photoMeta[3]});
}
bool FormItemInfoCls::SaveVideoItem()
{
    return Append(m_videos, m_video, &m_video[field::kMetaCount],
                  {&m_videoMeta[0], &m_videoMeta[1], &m_videoMeta[2], &m_videoMeta[3]});
}
bool FormItemInfoCls::SaveDiagramItem() { return Append(m_diagrams, m_diagram, &m_diagram[field::kDgmLinkCount], {&m_dgmLinks}); }
bool FormItemInfoCls::SaveTableItem() { return Append(m_tableCells, m_cell, nullptr, {}); }
bool FormItemInfoCls::SaveHighlightTableItem() { return Append(m_highlights, m_highlight, nullptr, {}); }
bool FormItemInfoCls::SaveCustomImageItem() { return Append(m_customImages, m_customImage, nullptr, {}); }

void FormItemInfoCls::AddTable(std::wstring v)
{
    if (m_tableNames.size() > 32767)
        Raise(vberr::kOverflow);
    m_tableNames.push_back(std::move(v));
}

std::wstring FormItemInfoCls::Joined(const Record& r) const
{
    std::wstring out;
    for (const auto& f : r)
        out += f + m_delimiter;
    return out;
}

// ---- Shared helpers.

namespace {
const std::wstring& Field(const Record& r, size_t i)
{
    if (i >= r.size())
        Raise(vberr::kSubscript);
    return r[i];
}
} // namespace

int16_t FormItemInfoCls::FindFormItemOnSlide(std::wstring_view name, int16_t slide) const
{
    for (size_t i = 1; i < m_formItems.size(); ++i) {
        const Record& r = m_formItems[i];
        // The slide is compared first, so names are compared only for items of that slide.
        if (CInt(Field(r, field::kSlide)) == slide && GlobalUtil::EqualsNoCase(Field(r, field::kName), name))
            return int16_t(i);
    }
    return -1;
}

int16_t FormItemInfoCls::FindFormItem(std::wstring_view name) const
{
    for (size_t i = 1; i < m_formItems.size(); ++i)
        if (GlobalUtil::EqualsNoCase(Field(m_formItems[i], field::kName), name))
            return int16_t(i);
    return -1;
}

std::wstring FormItemInfoCls::GetFormItemValue(std::wstring_view name) const
{
    const int16_t i = FindFormItem(name);
    if (i < 0)
        return L"-1";
    return ReplaceAll(Field(m_formItems[size_t(i)], field::kValue), L"<br />", L"\r\n");
}

std::wstring FormItemInfoCls::ReplaceAll(std::wstring_view text, std::wstring_view find, std::wstring_view replacement)
{
    // The qualification matters: an unqualified call would find this member again and recurse
    // without end.
    return parvex::ReplaceAll(text, find, replacement);
}

void FormItemInfoCls::FitToRatio(int32_t& left, int32_t& top, int32_t& width, int32_t& height, double ratio)
{
    if (width <= 0 || height <= 0 || !(ratio > 0) || !std::isfinite(ratio))
        return;  // a ratio of 0 or none would divide by zero or produce nothing
    const double box = double(width) / double(height);
    if (box > ratio) {
        // The box is too wide, so it narrows around its centre: 400 by 200 at left 0 with ratio 1
        // becomes 200 wide at left 100. The old width is needed for left, so width is assigned
        // last.
        const int32_t w = int32_t(RoundHalfEven(height * ratio));
        left = int32_t(RoundHalfEven(left + (width - w) / 2.0));
        width = w;
    } else if (box < ratio) {
        const int32_t h = int32_t(RoundHalfEven(width / ratio));
        top = int32_t(RoundHalfEven(top + (height - h) / 2.0));
        height = h;
    }
}

std::wstring FormItemInfoCls::ReadIniValue(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                                           const std::wstring& file)
{
    return parvex::ReadIniValue(section, key, def, file);
}

std::wstring FormItemInfoCls::LangText(std::wstring_view key, std::wstring_view def) const
{
    return ReadIniValue(L"QlmPptString", key, def, m_langIni);
}

std::wstring FormItemInfoCls::HEXCOL2RGB(std::wstring_view colour)
{
    std::wstring text;
    for (wchar_t c : colour)
        if (c != L'#')
            text += c;
    // Reads up to two hex digits from a position. Spaces are skipped, a bad character ends the
    // pair with what was read so far, and a position past the end gives 0.
    auto pair = [&](size_t at) {
        long v = 0;
        bool reading = true;
        for (size_t i = at; i < at + 2 && i < text.size() && reading; ++i) {
            const wchar_t c = text[i];
            if (c == L' ')
                continue;
            int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                  : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
            if (d < 0)
                reading = false;
            else
                v = v * 16 + d;
        }
        return v;
    };
    // Red is the lowest byte: "#FF8000" gives 255 + 256 * 128 + 0 = 33023.
    return std::to_wstring(pair(0) + 256 * pair(2) + 65536 * pair(4));
}

// ---- Item lookup.

namespace {
int16_t FindById(const Table& table, std::wstring_view id, ErrorClass* log, const char* name)
{
    int16_t result = -1;
    for (size_t i = 1; i < table.size(); ++i) {
        // The try sits inside the loop so that one bad row is logged, if a log was given, and the
        // search goes on with the next.
        try {
            if (GlobalUtil::EqualsNoCase(Field(table[i], 0), id)) {
                result = int16_t(i);
                break;
            }
        } catch (const std::exception& e) {
            if (log)
                log->LogProcessError(std::string("FormItemInfoCls::") + name + " - " + ErrorReportLine(e));
        }
    }
    return result;
}
} // namespace

int16_t FormItemInfoCls::FindDiagram(std::wstring_view id, ErrorClass* log) const { return FindById(m_diagrams, id, log, "FindDiagram"); }
int16_t FormItemInfoCls::FindPhoto(std::wstring_view id, ErrorClass* log) const { return FindById(m_photos, id, log, "FindPhoto"); }
int16_t FormItemInfoCls::FindCustomImage(std::wstring_view id, ErrorClass* log) const { return FindById(m_customImages, id, log, "FindCustomImage"); }

} // namespace parvex
