// Binding template slides to the case: tags, shape update, text and table filling,
// finishing the deck.
#include "parvex/builder/form_item_info.h"
#include "parvex/builder/slide_util.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "platform/ooxml/presentation/presentation.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/text_util.h"

namespace parvex {

using namespace ooxml::pptx;

std::wstring SlideText::W(const std::string& s) { return GlobalUtil::FromUtf8(s); }
std::string SlideText::U8(const std::wstring& s) { return GlobalUtil::ToUtf8(s); }
bool SlideText::Eq(std::wstring_view a, std::wstring_view b) { return GlobalUtil::EqualsNoCase(a, b); }

namespace {

// The three ","-separated parts of a colour tag as 16-bit integers.
std::array<int, 3> ColourParts(const std::wstring& text)
{
    // Parts beyond the third are ignored, while fewer than three raise the subscript error. An
    // empty part is still counted, so "1,,3" passes the size check and its middle part goes to
    // CInt.
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(L',', start)) != std::wstring::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    if (parts.size() < 3)
        Raise(vberr::kSubscript);
    return {CInt(parts[0]), CInt(parts[1]), CInt(parts[2])};
}

} // namespace

// Out-of-range parts are clamped one by one, and red takes the lowest byte: "300,0,0" gives 255
// and "0,255,0" gives 65280.
uint32_t SlideText::Rgb(const std::wstring& text)
{
    const auto [r, g, b] = ColourParts(text);
    return uint32_t(std::clamp(r, 0, 255) + 256 * std::clamp(g, 0, 255) + 65536 * std::clamp(b, 0, 255));
}

// Unlike Rgb, the parts are not clamped but added up with their weights, and just the sum is
// checked. "300,0,0" therefore gives 300, which reads as red 44 and green 1.
uint32_t SlideText::ColourNumber(const std::wstring& text)
{
    const auto [r, g, b] = ColourParts(text);
    const long long colour = r + 256LL * g + 65536LL * b;
    // The number is the colour as it stands; one that names no colour is refused.
    if (colour < 0 || colour > 0xFFFFFF)
        Raise(vberr::kInvalidCall);
    return uint32_t(colour);
}

// Records can be shorter than the field asked for; this turns such an access into the subscript
// error that the callers' handlers can log.
const std::wstring& SlideText::At(const Record& r, size_t i)
{
    if (i >= r.size())
        Raise(vberr::kSubscript);
    return r[i];
}

// A value halfway between two integers goes to the even one: 2.5 becomes 2 and 3.5 becomes 4.
int32_t SlideText::Round32(double v) { return int32_t(RoundHalfEven(v)); }

void SlideText::Log(ErrorClass& log, const std::string& prefix, const std::exception& e)
{
    log.LogProcessError(prefix + ErrorReportLine(e));
}

// The top edges are compared, not the bottom ones: a shape at 300 with height 20 replaces one at
// 290 with height 200. The two out values have to start at 0 for each slide, and they describe the
// same shape because they are set together.
void SlideText::NoteLowest(double top, double height, int16_t& lowestTop, int16_t& lowestHeight)
{
    if (top > lowestTop) {
        lowestTop = Int16(RoundHalfEven(top));
        lowestHeight = Int16(RoundHalfEven(height));
    }
}

// ---------------------------------------------------------------- tags and the logo

namespace {

// A tag matches when its name is the key followed by nothing or by a leading piece of the suffix,
// ignoring case. With key "FillColor" and suffix "High", both "FillColor" and "FillColorHigh"
// match but "FillColorHigher" does not. The first match in tag order wins. With an empty suffix
// the name has to equal the key. An empty result means either no such tag or a tag with an empty
// value.
std::wstring MatchTag(const Tags& tags, std::wstring_view key, std::wstring_view suffix)
{
    for (const auto& [name, value] : tags) {
        const size_t n = key.size();
        if (name.size() < n || !SlideText::Eq(std::wstring_view(name).substr(0, n), key))
            continue;
        const std::wstring_view rest = std::wstring_view(name).substr(n);
        if (SlideText::Eq(rest, suffix.substr(0, std::min(rest.size(), suffix.size()))) && rest.size() <= suffix.size())
            return value;
    }
    return {};
}

} // namespace

std::wstring FormItemInfoCls::GetShapeTag(const PShape& shape, std::wstring_view key, std::wstring_view suffix)
{
    return MatchTag(shape.GetTags(), key, suffix);
}

std::wstring FormItemInfoCls::GetSlideTag(const PSlide& slide, std::wstring_view key, std::wstring_view suffix)
{
    return MatchTag(slide.GetTags(), key, suffix);
}

// Callers add one for each slide they duplicate, so that the slide count minus m_duplicates
// remains the slide's position in the case data.
void FormItemInfoCls::AddDuplicates(int n) { m_duplicates = Int16(int(m_duplicates) + n); }

std::wstring FormItemInfoCls::TemplateFile(std::wstring_view name) const
{
    // Names from tags and meta items are bare file names in the templates folder.
    const std::wstring bare = SlideText::Bare(name);
    // The name is tried as given first. If that finds nothing, "report.ppt" is looked up as
    // "report.pptx", so data naming the older format still finds a converted template. The result
    // is empty when neither is there.
    std::wstring found = SlideText::FindAnyCase(m_templatePath, bare);
    if (found.empty())
        found = SlideText::FindAnyCase(m_templatePath, ReplaceAll(bare, L".ppt", L".pptx"));
    return found;
}

// Replaces the template's logo shape by the case's logo, fitted into the same box. On success
// shape refers to the new picture.
void FormItemInfoCls::PlaceLogo(ErrorClass& log, PSlide& slide, PShape& shape)
{
    const Box b = shape.GetBox();
    int32_t top = SlideText::Round32(b.top), width = SlideText::Round32(b.width), height = SlideText::Round32(b.height),
            left = SlideText::Round32(b.left);
    // The box has been read above because it is gone with the shape. The deletion comes before the
    // size check, so a logo without a positive size leaves the slide with no logo at all.
    shape.Delete();
    const int32_t w = CLng(m_logo[0].empty() ? L"0" : m_logo[0]), h = CLng(m_logo[1].empty() ? L"0" : m_logo[1]);
    if (!(w > 0 && h > 0))
        return;
    FitToRatio(left, top, width, height, double(w) / h);
    try {
        shape = slide.AddPicture(std::filesystem::path(SlideText::U8(m_logo[2])),
                                 Box{double(left), double(top), double(width), double(height)});
        shape.ZOrder(1);
    } catch (const std::exception& e) {
        log.LogProcessError(ErrorText(e));
    }
}

// ---------------------------------------------------------------- binding

void FormItemInfoCls::UpdateSlideInfo(ErrorClass& log, Deck& deck, PSlide slide, IProgressWindow& progress,
                                      int16_t templateIndex)
{
    // Names are collected before anything is changed, since filling deletes, replaces and renames
    // shapes. A master shape can be in both candidates and masters: it is filled first and checked
    // for overflow at the end.
    std::vector<std::wstring> candidates, masters, unmatched;
    int skip = 0;
    int16_t lowestTop = 0, lowestHeight = 0;
    // 1.
    for (auto& sh : slide.Shapes()) {
        const Box b = sh.GetBox();
        SlideText::NoteLowest(b.top, b.height, lowestTop, lowestHeight);
        for (const auto& [n, v] : sh.GetTags())
            if (SlideText::Eq(n, L"MasterShape") && SlideText::Eq(v, L"True"))
                masters.push_back(sh.Name());
        const std::wstring name = sh.Name();
        // These shapes are counted but never filled; step 5 compares the count with what is left
        // on the slide.
        if (SlideText::Eq(name, L"SkipMe") || SlideText::Eq(name, L"ContTo"))
            ++skip;
        else
            candidates.push_back(name);
    }
    // 2.
    const int16_t position = Int16(deck.SlideCount() - m_duplicates);
    bool handling = false;
    // Until a shape has been filled, a failure leaves the function and the rest of the slide is
    // not handled. Once handling is set, a failure is logged and the next step runs.
    auto step = [&](auto&& f) {
        if (!handling)
            return f();
        try {
            f();
        } catch (const std::exception& e) {
            log.LogProcessError("FormItemInfoCls::UpdateSlideInfo - " + ErrorText(e));
        }
    };
    // Sets the current item before calling UpdateShape, which reads its record from currentFields
    // and takes no item argument.
    auto fill = [&](int16_t item, const std::wstring& name) {
        currentFormItem = item;
        currentFields = m_formItems[size_t(item)];
        PShape sh = slide.FindShape(name);
        if (!sh)
            Raise(vberr::kSubscript);
        // UpdateShape may point its slide argument at another object, so it gets a copy and this
        // function keeps its own reference.
        PSlide s = slide;
        if (UpdateShape(log, deck, s, sh)) {
            handling = true;
            // The reference may be empty after the fill, hence the test. Renaming to the id frees
            // the template name; tables keep theirs, and masters must keep theirs because step 6
            // finds them by name.
            if (sh && sh.Type() != shapetype::kTable && std::find(masters.begin(), masters.end(), name) == masters.end())
                sh.SetName(std::to_wstring(sh.Id()));
        }
    };
    // 3.
    for (const auto& name : candidates) {
        if (name.empty())
            continue;
        step([&] {
            // An item for this position in the deck takes precedence over one recorded under the
            // template's index. Names found under neither wait for step 4.
            int16_t item = FindFormItemOnSlide(name, position);
            if (item == -1)
                item = FindFormItemOnSlide(name, templateIndex);
            if (item != -1)
                fill(item, name);
            else
                unmatched.push_back(name);
        });
    }
    // 4.
    if (GetSlideTag(slide, L"NoInheritData", L"").empty()) {
        for (const auto& name : unmatched)
            step([&] {
                const int16_t item = FindFormItem(name);
                PShape sh = slide.FindShape(name);
                if (!sh)
                    Raise(vberr::kSubscript);
                if (item != -1) {
                    currentFormItem = item;
                    currentFields = m_formItems[size_t(item)];
                    // The same tag on a single shape leaves just that shape as it is, although an
                    // item was found for it.
                    if (GetShapeTag(sh, L"NoInheritData", L"").empty())
                        fill(item, name);
                } else if (SlideText::Eq(name, L"logo")) {
                    PlaceLogo(log, slide, sh);
                } else {
                    // The tag must be read before the shape is deleted. The mark does not remove
                    // the slide at once; FinishPresentation does that, if nothing worth keeping is
                    // left.
                    if (SlideText::Eq(GetShapeTag(sh, L"MasterDelete", L""), L"True"))
                        slide.AddTag(L"Delete", L"True");
                    sh.Delete();
                    log.LogProcessError("Shape name (" + SlideText::U8(name) + ") was found in template.");
                    log.LogProcessError("No info was found in ini for the above shape...  Shape deleted from slide.");
                }
            });
    }
    // 5.
    step([&] {
        // If 2 shapes were skipped and 2 remain, the others have been deleted and the slide holds
        // no case content, so it is marked for removal.
        if (slide.ShapeCount() == skip)
            slide.AddTag(L"Delete", L"True");
    });
    // 6.
    if (!masters.empty()) {
        // From here on failures are logged even if no shape was filled, so one failing master does
        // not stop the others. A master deleted in an earlier step ends up in the log as a
        // subscript error.
        handling = true;
        std::wstring ret;
        step([&] {
            ret = GetSlideTag(slide, L"SlideNum", L"");
            // A slide that already has a number keeps it; otherwise the slide being filled is the
            // last one and the count is its number.
            if (ret.empty())
                ret = Str(deck.SlideCount());
        });
        for (const auto& name : masters)
            step([&] {
                PShape sh = slide.FindShape(name);
                if (!sh)
                    Raise(vberr::kSubscript);
                FixOverFlow(log, deck, slide, sh, progress, lowestTop, lowestHeight, true, CInt(ret));
            });
    }
}

// Fills one shape from the current record, choosing the way by the record's type; an unknown type
// changes nothing. True tells the caller that the fill took place, which makes it rename the shape
// and start logging failures. Both slide and shape may refer to something else on return, or shape
// to nothing, so callers test it before use.
bool FormItemInfoCls::UpdateShape(ErrorClass& log, Deck& deck, PSlide& slide, PShape& shape)
{
    // A copy, because type and value below are references into it and must survive a change of
    // currentFields.
    const Record f = currentFields;
    const int16_t position = Int16(deck.SlideCount() - m_duplicates);
    const Box b = shape.GetBox();
    int32_t left = SlideText::Round32(b.left), top = SlideText::Round32(b.top), width = SlideText::Round32(b.width),
            height = SlideText::Round32(b.height);
    const std::wstring& type = SlideText::At(f, field::kType);
    const std::wstring& value = SlideText::At(f, field::kValue);
    // The value serves as the tag suffix, so one template shape can carry different colours for
    // different values. This has to run before FillText, which deletes the shape when the value is
    // blank.
    auto colours = [&] {
        if (shape.GetTags().empty())
            return;
        if (auto c = GetShapeTag(shape, L"FillColor", value); !c.empty())
            shape.SetFill(SlideText::Rgb(c));
        if (auto c = GetShapeTag(shape, L"TextColor", value); !c.empty())
            shape.Frame().SetFontColor(SlideText::Rgb(c));
        if (auto c = GetShapeTag(shape, L"BorderColor", value); !c.empty())
            shape.SetLineColor(SlideText::Rgb(c));
    };
    auto masterDelete = [&] {
        if (SlideText::Eq(GetShapeTag(shape, L"MasterDelete", L""), L"True"))
            slide.AddTag(L"Delete", L"True");
        shape.Delete();
    };
    if (type == L"fiCombo") {
        colours();
        return FillText(log, deck, shape, value);
    }
    if (type == L"fiText") {
        if (shape.Type() == shapetype::kTable) {
            // The tag holds the first row to fill. Its presence selects the pivot layout, and
            // false is returned so that the table keeps its name.
            const std::wstring pivot = GetShapeTag(shape, L"Pivot", L"");
            if (!pivot.empty()) {
                FillPivotTable(deck, slide, shape, position, shape.Name(), CInt(pivot));
                return false;
            }
            return FillTable(deck, slide, shape, position, shape.Name(), &log);
        }
        colours();
        if (!GetShapeTag(shape, L"DiagramTitle", value).empty())
            slide.AddTag(L"DiagramTitle", value);
        return FillText(log, deck, shape, value);
    }
    if (type == L"fiRichText")
        return FillText(log, deck, shape, value);
    if (type == L"fiEvidLink") {
        const std::wstring& id = SlideText::At(f, 5);
        // The id is tried as a photo first and as a custom image second; if it is neither, the
        // placeholder goes, and its slide may be marked for deletion.
        const int16_t photo = FindPhoto(id, &log);
        if (photo != -1)
            return AddPhotoToSlide(log, slide, shape, photo, true);
        const int16_t ci = FindCustomImage(id, &log);
        if (ci == -1) {
            masterDelete();
            return false;
        }
        shape.Delete();
        const Record& r = m_customImages[size_t(ci)];
        const int32_t w = CLng(SlideText::At(r, 1)), h = CLng(SlideText::At(r, 2));
        // A custom image without a positive size leaves the slide without placeholder or picture,
        // but does not mark the slide.
        if (!(w > 0 && h > 0))
            return false;
        FitToRatio(left, top, width, height, double(w) / h);
        try {
            shape = slide.AddPicture(std::filesystem::path(SlideText::U8(SlideText::At(r, field::kCiPath))),
                                     Box{double(left), double(top), double(width), double(height)});
            shape.ZOrder(1);
        } catch (const std::exception& e) {
            // Number, source, description and the system error: no line number.
            log.LogProcessError("FormItemInfoCls::UpdateShape - " + ErrorText(e));
        }
        return true;
    }
    if (type == L"fiDrView") {
        const int16_t links = CInt(SlideText::At(f, field::kLinkCount).empty() ? L"0" : f[field::kLinkCount]);
        if (links == 0) {
            masterDelete();
            return false;
        }
        // One slide is needed per linked diagram. With S = 4 and 3 links, two copies are appended
        // and the diagrams go on slides 4, 5 and 6.
        const int S = deck.SlideCount();
        PSlide last = deck.SlideAt(S);
        const std::wstring name = shape.Name();
        const std::wstring diagramNum = GetShapeTag(shape, L"DiagramNum", L"");
        const std::wstring slideName = GetSlideTag(last, L"SlideName", L"");
        std::wstring base = slideName;
        if (base.empty()) {
            const std::wstring t = SlideText::W(log.CurrentTemplate);
            base = t.substr(0, t.find(L'.'));
        }
        // Consecutive diagram items of one base name are numbered 1, 2, ...
        m_slideCounters.push_back({});
        Int16 counter = 0;
        for (size_t k = 1; k < m_slideCounters.size(); ++k) {
            Record& e = m_slideCounters[k];
            if (!e.empty() && e[0] == base) {
                counter = Int16(int(CInt(SlideText::At(e, 1))) + 1);
                e = {base, Str(counter)};
                break;
            }
            e = {base, L"1"};
            counter = 1;
        }
        slide.AddTag(L"SlideNum", Str(S));
        for (int k = 1; k < links; ++k) {
            deck.SlideAt(deck.SlideCount()).Duplicate();
            // Count and duplicates grow together, so the position computed from them stays the
            // same.
            AddDuplicates(1);
            // FinishDuplicates looks for this tag to fill the remaining shapes of the copies.
            deck.SlideAt(deck.SlideCount()).AddTag(L"Duplicate", L"Duplicate");
        }
        bool result = false;
        for (int i = 1; i <= links; ++i) {
            PSlide si = deck.SlideAt(S + i - 1);
            PShape ph = si.FindShape(name);
            if (!ph)
                Raise(vberr::kSubscript);
            // The caller's reference goes with the placeholder it names.
            const bool callers = ph == shape;
            // The diagram ids follow each other in the record from field 5 on: link 1 is in field
            // 5, link 2 in field 6.
            const int16_t d = FindDiagram(SlideText::At(f, size_t(4 + i)), &log);
            if (d != -1) {
                if (AddDiagram(log, deck, si, ph, d))
                    result = true;
            } else {
                ph.Delete();
            }
            if (callers && !(ph == shape))
                shape = PShape{};
            // Without a DiagramNum tag the name gets the counter, such as "Base 2". A DiagramNum
            // of 0 or 1 uses the bare base name, and a higher one leaves the slide's name tag
            // untouched.
            if (diagramNum.empty())
                si.AddTag(L"SlideName", base + L" " + Str(counter));
            else if (CInt(diagramNum) <= 1)
                si.AddTag(L"SlideName", base);
        }
        // The caller continues with the first slide of the group, not with one of the copies.
        slide = deck.SlideAt(S);
        return result;
    }
    if (type == L"fiVideo") {
        shape.Delete();
        shape = deck.SlideAt(position).AddVideo(std::filesystem::path(SlideText::U8(value)),
                                                Box{double(left), double(top), double(width), double(height)});
        const Box v = shape.GetBox();
        // The factor brings an oversized video to the placeholder's width: 640 in a box of 320
        // gives 0.5. A narrower video is not enlarged.
        if (RoundHalfEven(v.width) > width)
            shape.ScaleWidth(float(width) / float(RoundHalfEven(v.width)));
        if (RoundHalfEven(v.height) > height)
            shape.ScaleHeight(0.6);
        shape.ZOrder(0);
        shape.AddMediaPlay();
        return false;
    }
    return false;
}

// ---------------------------------------------------------------- text and tables

bool FormItemInfoCls::FillText(ErrorClass& log, Deck&, PShape& shape, std::wstring_view value)
{
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            log.LogProcessError("FormItemInfoCls::FillText - " + ErrorText(e));
        }
    };
    std::wstring trimmed(value);
    // For a value of nothing but spaces the search gives npos and the whole string is erased; the
    // next line then computes npos + 1 = 0 and is harmless. Other white space, such as a tab, is
    // not trimmed. The copy serves the test alone: the text is written with its spaces.
    trimmed.erase(0, trimmed.find_first_not_of(L' '));
    trimmed.erase(trimmed.find_last_not_of(L' ') + 1);
    if (value != L"<br />" && !trimmed.empty()) {
        step([&] { shape.Frame().SetText(ReplaceAll(value, L"<br />", L"\r\n")); });
        step([&] {
            auto frame = shape.Frame();
            if (frame.AutoSize() == 1) {
                // The box is sized after the text is in, because its height comes from the bounds
                // of that text plus the margins.
                Box b = shape.GetBox();
                b.height = frame.BoundHeight() + frame.MarginTop() + frame.MarginBottom();
                shape.SetBox(b);
            }
        });
    } else {
        // The slide that held the shape is marked.
        step([&] {
            if (SlideText::Eq(GetShapeTag(shape, L"MasterDelete", L""), L"True"))
                shape.GetSlide().AddTag(L"Delete", L"True");
        });
        // A step apart from the marking, so the shape is deleted even if reading or adding the tag
        // failed. It comes second because the tag and the slide are reached through the shape.
        step([&] { shape.Delete(); });
    }
    return true;
}

// Writes the cells recorded for this table and slide, then colours a text in one column and fills
// highlighted rows, and last fits the table. The result says whether a cell was written, not
// whether the colouring worked.
bool FormItemInfoCls::FillTable(Deck&, PSlide&, PShape& shape, int16_t slidePosition, std::wstring_view tableName,
                                ErrorClass* log)
{
    // 1.
    const std::wstring textColor = GetShapeTag(shape, L"TextColor", L"");
    std::wstring highlightText;
    int16_t highlightColumn = 0;
    uint32_t colour = 0;
    if (!textColor.empty()) {
        // The tag reads "text, column", and anything after a further ", " is ignored: "Overdue, 3,
        // x" gives "Overdue" and column 3. A tag without the separator raises before the table is
        // changed.
        const std::wstring text = GetShapeTag(shape, L"Text", L"");
        const size_t at = text.find(L", ");
        if (at == std::wstring::npos)
            Raise(vberr::kSubscript);
        highlightText = text.substr(0, at);
        const size_t next = text.find(L", ", at + 2);
        highlightColumn = CInt(text.substr(at + 2, next == std::wstring::npos ? std::wstring::npos : next - at - 2));
        colour = SlideText::Rgb(textColor);
    }
    // 2.
    int offset = 0;
    bool result = false;
    // Entry 0 is not read, here or in the highlight loop, so records have to be stored from index
    // 1.
    for (size_t i = 1; i < m_tableCells.size(); ++i) {
        const Record& r = m_tableCells[i];
        if (CInt(SlideText::At(r, field::kSlide)) != slidePosition ||
            !SlideText::Eq(SlideText::At(r, field::kTableName), tableName))
            continue;
        // Recorded rows do not count the header. Unless the tag says FALSE, row 1 goes to table
        // row 2. The highlight rows below use the same offset, which stays 0 if no cell record
        // matched.
        offset = SlideText::Eq(GetShapeTag(shape, L"HasHeader", L""), L"FALSE") ? 0 : 1;
        const int16_t row = Int16(int(CInt(SlideText::At(r, field::kRow))) + offset);
        int16_t column = CInt(SlideText::At(r, field::kColumn));
        // Rows are added until the target row exists, but columns are not: a column beyond the
        // right edge is skipped.
        while (shape.Rows() < row)
            shape.AddRow();
        const bool rowIn = row >= 1 && row <= shape.Rows();
        if (!(rowIn && column >= 1 && column <= shape.Columns())) {
            // Column 0 is written to the first column.
            if (rowIn && column <= 0)
                column = Int16(column + 1);
            else
                continue;
        }
        // Line breaks are written in every version.
        shape.CellAt(row, column).Text().SetText(ReplaceAll(SlideText::At(r, field::kCellValue), L"<br />", L"\r\n"));
        result = true;
    }
    // Failures reach the caller until the first cell of the highlight column is
    // reached; from then on each failing step is logged and the next one runs.
    bool guarded = false;
    auto step = [&](auto&& f) {
        if (!guarded) {
            f();
            return;
        }
        try {
            f();
        } catch (const std::exception& e) {
            if (log)
                log->LogProcessError("FormItemInfoCls::FillTable - " + ErrorText(e));
        }
    };
    // 3.
    if (!textColor.empty()) {
        for (int row = 1; row <= shape.Rows(); ++row) {
            if (highlightColumn < 1 || highlightColumn > shape.Columns())
                continue;
            // Set before the first cell is read, so a row without the text is logged and the
            // search goes on with the next row.
            guarded = true;
            step([&] {
                auto cell = shape.CellAt(row, highlightColumn).Text();
                std::wstring text = cell.Text();
                std::wstring low = text, what = highlightText;
                // Both strings are lowered character by character, which keeps their lengths, so
                // the position found in low is valid in text. For "2 overdue items" and "Overdue"
                // the cell becomes "2 ", a line break and "Overdue items".
                std::transform(low.begin(), low.end(), low.begin(), ::towlower);
                std::transform(what.begin(), what.end(), what.begin(), ::towlower);
                const size_t at = what.empty() ? std::wstring::npos : low.find(what);
                if (at == std::wstring::npos)
                    Raise(5);
                // The found text is replaced by a line break and the tag's own text.
                cell.SetText(text.substr(0, at) + L"\r\n" + highlightText + text.substr(at + what.size()));
                cell.ColorFirst(highlightText, colour);
            });
        }
    }
    // 4.
    for (size_t i = 1; i < m_highlights.size(); ++i) {
        const Record& r = m_highlights[i];
        // Highlights are matched by table name alone, while cell records have to match the slide
        // position too.
        if (!SlideText::Eq(SlideText::At(r, field::kTableName), tableName))
            continue;
        int row = 0;
        step([&] { row = CInt(SlideText::At(r, field::kRow)) + offset; });
        const std::wstring& fill = SlideText::At(r, field::kHighlightValue);
        for (int c = 1; c <= shape.Columns(); ++c) {
            // Showing the fill and setting its colour are separate steps. With no colour in the
            // record the cell's existing fill is just made visible.
            step([&] { shape.CellAt(row, c).SetFillVisible(true); });
            if (!fill.empty())
                step([&] { shape.CellAt(row, c).SetFill(uint32_t(std::stoul(HEXCOL2RGB(fill)))); });
        }
    }
    shape.FitTable();
    return result;
}

bool FormItemInfoCls::FillPivotTable(Deck&, PSlide&, PShape& shape, int16_t slidePosition,
                                     std::wstring_view tableName, int16_t startRow)
{
    // Values go down column 2 in the order of the records; their own row and column fields are not
    // used. With startRow 2, three records fill rows 2, 3 and 4. No rows are added, so the
    // template must have enough of them.
    Int16 row = startRow;
    for (size_t i = 1; i < m_tableCells.size(); ++i) {
        const Record& r = m_tableCells[i];
        if (CInt(SlideText::At(r, field::kSlide)) != slidePosition ||
            !SlideText::Eq(SlideText::At(r, field::kTableName), tableName))
            continue;
        shape.CellAt(row, 2).Text().SetText(ReplaceAll(SlideText::At(r, field::kCellValue), L"<br />", L"\r\n"));
        ++row;
    }
    shape.FitTable();
    return false;
}

// Gives the first row, counted from 1, whose bottom would pass maxHeight, or 0 when the whole
// table fits. Three rows of 40 with a limit of 100 give 3. A row ending exactly at the limit still
// fits.
int16_t FormItemInfoCls::GetRowOverFlowIndex(PShape& shape, Deck&, int32_t maxHeight)
{
    Int16 total = 0;
    for (int i = 1; i <= shape.Rows(); ++i) {
        const double h = shape.RowHeight(i);
        if (total + h > maxHeight)
            return int16_t(i);
        // The running total is rounded after each row, so fractions do not add up: two rows of
        // 12.5 count as 12 and then 24.
        total = Int16(RoundHalfEven(total + h));
    }
    return 0;
}

// ---------------------------------------------------------------- finishing

void FormItemInfoCls::FinishPresentation(ErrorClass& log, Deck& deck, IProgressWindow& progress)
{
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            SlideText::Log(log, "FormItemInfoCls::FinishPresentation - ", e);
        }
    };
    step([&] {
        std::wstring caption = LangText(L"217", L"Finishing PowerPoint Presentation....");
        progress.SetCaption(caption);
    });
    // 2.
    std::vector<std::wstring> remove;
    const int count = deck.SlideCount();
    for (int i = 1; i <= count; ++i)
        step([&] {
            PSlide s = deck.SlideAt(i);
            // The mark alone is not enough. A slide stays if it has a shape with text other than a
            // header or a SkipMe shape; shapes without text do not keep it.
            if (!SlideText::Eq(GetSlideTag(s, L"Delete", L""), L"True"))
                return;
            bool empty = true;
            for (auto& sh : s.Shapes()) {
                bool none = false;
                try {
                    none = !sh.HasTextFrame() || sh.Frame().Text().empty();
                } catch (const std::exception& e) {
                    SlideText::Log(log, "FormItemInfoCls::FinishPresentation - ", e);
                    // A shape whose text cannot be read is logged and counts as having none, so it
                    // does not keep the slide.
                    none = true;
                }
                if (none || SlideText::Eq(GetShapeTag(sh, L"Header", L""), L"True") ||
                    SlideText::Eq(sh.Name(), L"SkipMe"))
                    continue;
                empty = false;
            }
            // Names are noted and the slides deleted in a second pass, since deleting during this
            // loop would shift the indexes still to be visited.
            if (empty)
                remove.push_back(s.Name());
        });
    // 3.
    for (const auto& name : remove)
        step([&] {
            // The last remaining slide is kept even when marked, so the deck never ends up empty
            // here.
            if (deck.SlideCount() <= 1)
                return;
            PSlide s = deck.FindSlide(name);
            if (!s)
                Raise(vberr::kSubscript);
            s.Delete();
        });
    // 4. The last page-number box found is remembered from slide to slide.
    std::array<int32_t, 4> remembered{};
    int16_t rememberedSize = 0;
    std::wstring rememberedFont;
    // Counted again after the removal: 10 slides with 2 removed give a total of 8.
    const int n = deck.SlideCount();
    const std::wstring page = LangText(L"302", L"Page"), of = LangText(L"303", L"of");
    for (int i = 1; i <= n; ++i) {
        PSlide s;
        bool footer = false;
        step([&] {
            s = deck.SlideAt(i);
            footer = !GetSlideTag(s, L"AddFooter", L"").empty();
        });
        if (!footer)
            continue;
        // Each statement fails on its own: it is logged and the next one runs.
        step([&] {
            for (auto& sh : s.Shapes())
                if (SlideText::Eq(GetShapeTag(sh, L"Footer", L""), L"Right")) {
                    // The tagged shape gets the fixed name that the lookup below uses. Only the
                    // first one on the slide is renamed.
                    sh.SetName(L"FooterRight");
                    break;
                }
        });
        PShape box;
        step([&] { box = s.FindShape(L"FooterRight"); });
        // A size or font that could not be read is refused, as a box refuses it.
        auto setSize = [&] {
            if (rememberedSize <= 0)
                Raise(vberr::kInvalidCall);
            box.Frame().SetFontSize(rememberedSize);
        };
        auto setFont = [&] {
            if (rememberedFont.empty())
                Raise(vberr::kInvalidCall);
            box.Frame().SetFontName(rememberedFont);
        };
        // An existing box supplies position, size and font for later slides that lack one. If one
        // of these reads fails, the value from an earlier slide stays in use.
        if (box) {
            step([&] {
                const Box b = box.GetBox();
                remembered = {SlideText::Round32(b.left), SlideText::Round32(b.top), SlideText::Round32(b.width),
                              SlideText::Round32(b.height)};
            });
            step([&] { rememberedSize = Int16(RoundHalfEven(box.Frame().FontSize())); });
            step([&] { rememberedFont = box.Frame().FontName(); });
        } else {
            // No usable box has been seen so far, so there is no place to put the number and the
            // slide goes without one.
            if (remembered[2] == 0 || remembered[3] == 0)
                continue;
            step([&] {
                box = s.AddTextBox(
                    Box{double(remembered[0]), double(remembered[1]), double(remembered[2]), double(remembered[3])});
            });
            step([&] { box.SetName(L"FooterRight"); });
            step([&] {
                box.Frame().SetText(L" ");
                setSize();
            });
            step(setFont);
            step([&] { box.Frame().SetAlignRight(); });
        }
        step([&] { box.SetName(L"FooterRight"); });
        step([&] { box.Frame().SetText(page + L" " + Str(i) + L" " + of + L" " + Str(n)); });
        step(setFont);
        step(setSize);
    }
}

// Fills the remaining shapes of slides tagged as duplicates, treats overflow, and takes in slides
// added on the way. Failures leave the function until the first shape is filled or found to have
// no item; from then on they are logged, also for the slides that follow.
void FormItemInfoCls::FinishDuplicates(ErrorClass& log, Deck& deck, IProgressWindow& progress)
{
    bool handling = false;
    auto step = [&](auto&& f) {
        if (!handling)
            return f();
        try {
            f();
        } catch (const std::exception& e) {
            log.LogProcessError("FormItemInfoCls::FinishDuplicate - " + ErrorText(e));
        }
    };
    // Not a constant: it is raised below when the deck grows, so that added slides are visited in
    // the same loop.
    Int16 limit = deck.SlideCount();
    for (int i = 1; i <= limit; ++i) {
        PSlide s = deck.SlideAt(i);
        if (GetSlideTag(s, L"Duplicate", L"").empty())
            continue;
        // Removed before the work starts, so that a slide copied from this one later does not
        // inherit the tag.
        s.DeleteTag(L"Duplicate");
        int16_t lowestTop = 0, lowestHeight = 0;
        std::vector<std::wstring> names;
        for (auto& sh : s.Shapes()) {
            const Box b = sh.GetBox();
            SlideText::NoteLowest(b.top, b.height, lowestTop, lowestHeight);
            const std::wstring name = sh.Name();
            // The tag value is compared with exact case, the shape name without. Skipped shapes
            // still count towards the lowest position noted above.
            if (GetShapeTag(sh, L"Skip", L"") == L"Skip" || name.empty() || SlideText::Eq(name, L"SkipMe"))
                continue;
            names.push_back(name);
        }
        // Each statement is a step of its own: once failures are handled, a failed one is
        // logged and the next one runs.
        for (const auto& name : names) {
            int16_t item = -1;
            bool looked = false;
            step([&] {
                item = FindFormItem(name);
                looked = true;
            });
            // A failed lookup differs from a name without an item: the shape is left alone here,
            // but deleted below when item is -1.
            if (!looked)
                continue;
            if (item == -1) {
                // Set before the deletion, so a shape that cannot be found or deleted is logged
                // and the next name is tried.
                handling = true;
                step([&] {
                    PShape sh = s.FindShape(name);
                    if (!sh)
                        Raise(vberr::kSubscript);
                    sh.Delete();
                });
                continue;
            }
            PShape sh;
            step([&] {
                currentFormItem = item;
                currentFields = m_formItems[size_t(item)];
                sh = s.FindShape(name);
                if (!sh)
                    Raise(vberr::kSubscript);
            });
            if (!sh)
                continue;  // logged: there is nothing to fill or to treat
            bool filled = false;
            step([&] {
                // UpdateShape may replace this reference, while s has to stay on slide i for the
                // steps below.
                PSlide slide = s;
                filled = UpdateShape(log, deck, slide, sh);
            });
            if (filled) {
                handling = true;
                // A fill that replaced the shape leaves nothing to rename or to treat.
                step([&] {
                    if (sh)
                        sh.SetName(std::to_wstring(sh.Id()));
                });
            }
            bool treat = false;
            // Just the exact value "No" turns the treatment off; a missing tag means that overflow
            // is checked.
            step([&] { treat = GetSlideTag(s, L"CheckOverFlow", L"") != L"No"; });
            if (!treat)
                continue;
            step([&] {
                // A number is refreshed, not introduced: slides without the tag stay without it.
                // The index i is right here because slides added earlier in the loop have already
                // moved this one.
                if (!GetSlideTag(s, L"SlideNum", L"").empty())
                    s.AddTag(L"SlideNum", Str(i));
            });
            step([&] {
                if (sh)
                    FixOverFlow(log, deck, s, sh, progress, lowestTop, lowestHeight, true, 0);
            });
            step([&] {
                // The overflow treatment may have added slides, so the slide is fetched again by
                // index and the limit follows the new count. It is only ever raised.
                s = deck.SlideAt(i);
                if (deck.SlideCount() > limit)
                    limit = deck.SlideCount();
            });
        }
    }
}

} // namespace parvex
