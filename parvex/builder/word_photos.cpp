// Photographs placed into a Word document.
#include "parvex/builder/form_item_info.h"
#include "parvex/builder/hotspot.h"
#include "parvex/builder/photo_prep.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/vb.h"
#include "parvex/ostrim/ostrim.h"
#include "platform/ooxml/word/word_document.h"

#include <filesystem>
#include <regex>

#include "core/text_util.h"

namespace fs = std::filesystem;

namespace parvex {

namespace {

// Places photographs and diagrams into a Word document, each in the box of a placeholder shape.
// The shape's text can hold a request for Ostrim; if so, a framed copy of the picture is written
// to disk, inserted and deleted again, otherwise the original file is inserted. The order is the
// same for both kinds: read box and text, prepare, add the picture anchored to the placeholder,
// and delete the placeholder last. LoadPhotosToWordDoc appends a page for each photo to be shown
// and calls AddPhotoToWord, while AddWordDiagram also lays hotspot rectangles over the picture and
// records their names in m_diagramLinkList.
std::string PhotoU8(const std::wstring& s) { return GlobalUtil::ToUtf8(s); }

// Raises a subscript error for a field the record does not have; the callers differ in whether
// they catch it.
const std::wstring& PhotoAt(const Record& r, size_t i)
{
    if (i >= r.size())
        Raise(vberr::kSubscript);
    return r[i];
}

} // namespace

// A template name as found in the folder: ".doc" is sought as ".docx", any letter case.
std::filesystem::path WordTemplatePath(const std::wstring& folder, const std::wstring& name)
{
    const fs::path dir(PhotoU8(folder));
    // With an error code the directory walk does not throw: a folder that cannot be read simply
    // yields no match.
    std::error_code ec;
    // The whole folder is searched for the longer name first, so for "photo.doc" a "photo.docx"
    // wins even if both are there.
    for (const std::wstring& candidate : {name + L"x", name})
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (GlobalUtil::EqualsNoCase(GlobalUtil::FromUtf8(it->path().filename().string()), candidate))
                return it->path();
    // Nothing matched, so the plain path is returned unverified and the insertion that uses it
    // reports the failure.
    return dir / PhotoU8(name);
}

// Searches anywhere in the text and in any letter case. Patterns are regular expressions, not
// wildcards: "Unclass*" means "Unclas" followed by any number of "s". An empty text does not
// match, whatever the pattern.
bool FormItemInfoCls::FirstMatch(const std::wstring& pattern, const std::wstring& text)
{
    if (text.empty())
        return false;
    // A pattern the engine refuses throws: the error goes to the caller.
    return std::regex_search(text, std::wregex(pattern, std::regex::ECMAScript | std::regex::icase));
}

// Appends one page for each photo whose PhotoSecurityClass entry matches m_displayPattern. Errors
// raised here go to the caller and end the loop, with the earlier pages left in place.
void FormItemInfoCls::LoadPhotosToWordDoc(ErrorClass& log, ooxml::word::Document& doc, int)
{
    const fs::path page = WordTemplatePath(m_templatePath, L"photo.doc");
    for (size_t j = 1; j < m_photos.size(); ++j) {
        const Record& r = m_photos[j];
        bool show = false;
        std::wstring narrative;
        const int16_t n = CInt(PhotoAt(r, field::kMetaCount));
        for (int k = 1; k <= n; ++k) {
            // Each metadata entry takes four fields, with the name in the first and the text in
            // the third: entry 1 uses fields 10 and 12, entry 2 uses 14 and 16. If a name occurs
            // twice, the later narrative wins.
            const std::wstring& name = PhotoAt(r, size_t(6 + 4 * k));
            const std::wstring& text = PhotoAt(r, size_t(8 + 4 * k));
            if (name == L"PhotoSecurityClass" && FirstMatch(m_displayPattern, text))
                show = true;
            if (name == L"PhotoNarrative")
                narrative = text;
        }
        if (!show)
            continue;
        std::string error;
        if (!doc.InsertFileAtEnd(page, true, &error))
            throw VbError(5152, "Word", "This is not a valid file name. (" + page.string() + ") " + error);
        // A page without one of its shape or bookmarks ends the pages; what was placed stays.
        if (!doc.HasShape("Photo") || !doc.Exists("Photo"))
            Raise(vberr::kSubscript);
        AddPhotoToWord(log, doc, "Photo", int16_t(j));
        // The number is the photo's place in m_photos, not a count of pages: if photos 1 and 2 are
        // not shown, the first page is titled "Photo 3".
        if (!doc.SetBookmarkText("PhotoTitle", "Photo " + std::to_string(j)))
            Raise(vberr::kSubscript);
        if (!doc.SetBookmarkText("PhotoNarrative", narrative.empty() ? std::string()
                                                                     : "(U) " + PhotoU8(ReplaceAll(narrative, L"<br />", L"\r\n"))))
            Raise(vberr::kSubscript);
    }
}

// Puts one photo where the placeholder shape stands. Returns false if the photo has no usable
// size, in which case the document is left unchanged, or if adding the picture or deleting the
// placeholder failed. A missing placeholder raises instead.
bool FormItemInfoCls::AddPhotoToWord(ErrorClass& log, ooxml::word::Document& doc, const std::string& shape,
                                     int16_t photo)
{
    // 1-2.
    const auto placeholder = doc.ShapeBoxOf(shape);
    if (!placeholder)
        Raise(vberr::kSubscript);
    int32_t top = int32_t(RoundHalfEven(placeholder->top)), width = int32_t(RoundHalfEven(placeholder->width)),
            height = int32_t(RoundHalfEven(placeholder->height)), left = int32_t(RoundHalfEven(placeholder->left));
    const std::wstring request = GlobalUtil::FromUtf8(doc.ShapeText(shape));
    const Record& r = m_photos[size_t(photo)];
    const int32_t W = CLng(PhotoAt(r, field::kWidth)), H = CLng(PhotoAt(r, field::kHeight));
    const std::wstring path = PhotoAt(r, field::kPath), guid = PhotoAt(r, field::kGuid);
    std::wstring klass = PhotoAt(r, field::kClass);
    // 3. Frame colour; a missing one comes from the frame colour list.
    std::wstring colour = FirstMatch(L"Unclass*", klass)      ? m_unclassColor
                          : FirstMatch(L"Confidential*", klass) ? m_confidentialColor
                          : FirstMatch(L"Secret*", klass)       ? m_secretColor
                                                                : L"255, 0, 0";
    if (colour.empty())
        for (size_t i = 1; i < m_frameColors.size(); ++i)
            if (m_frameColors[i].size() >= 3 && m_frameColors[i][0] == guid) {
                klass = m_frameColors[i][1];
                colour = m_frameColors[i][2];
                break;
            }
    // 4.
    if (W < 1 || H < 1)
        return false;
    // 5-6.
    const std::wstring output = photo_prep::PreparedPath(path, photo);
    double tW = W, tH = H;
    photo_prep::AtLeast800Wide(tW, tH);
    bool prepared = false;
    int32_t result = 0;
    // Without a request text no copy is made and the original file is used.
    if (!request.empty()) {
        // 8.
        prepared = true;
        double p = 4.5;
        Ostrim o;
        o.SetXMLText(request);
        if (o.GetScaleStrategy() == L"Crop") {
            photo_prep::CropToBox(tW, tH, W, H, width, height);
        } else {
            // The flatter the picture, the larger the share of its height given to the top band:
            // 1600 by 400 has 0.25 and gets 8, 0.15 gets 15, and a 4 to 3 picture keeps 4.5.
            const double q = tH / tW;
            if (q >= 0.2 && q <= 0.45)
                p = 8;
            else if (q < 0.2)
                p = 15;
            FitToRatio(left, top, width, height, tW / tH);
        }
        o.SetFrameText(klass);
        photo_prep::SetFiles(o, path, output, tW, tH, m_templatePath + L"/" + programName + L".png");
        o.SetFrameBkgndColor(colour);
        o.SetTopFrame_SizePct(photo_prep::BandPercent(p));
        o.SetBottomFrame_SizePct(L"1");
        result = o.AddClassificationFrame(log);
        // Without a colour the framed copy is not used, whatever the call returned, and the
        // original is placed.
        if (colour.empty())
            result = -1;
    }
    // 9-11.
    bool ok = true;
    // A failure here is noted and the steps go on, so the placeholder is deleted even if the
    // picture could not be added.
    auto logged = [&](const std::string& what) {
        log.LogProcessError("FormItemInfoCls::AddPhotoToWord - 5 (Word) " + what + " 0");
        ok = false;
    };
    std::string error;
    if (!(prepared && result == 0))
        FitToRatio(left, top, width, height, tW / tH);
    const ooxml::word::ShapeBox box{double(left), double(top), double(width), double(height)};
    if (!doc.AddPicture(fs::path(PhotoU8(prepared && result == 0 ? output : path)), box, shape, &error))
        logged(error);
    if (!doc.DeleteShape(shape))
        logged("The placeholder could not be deleted.");
    // 12. A file of that name that no request of this placement wrote stays.
    std::error_code ec;
    // The copy may go only after AddPicture has been given its path. fs::remove returns false both
    // for a missing file and for a failed deletion, and both are logged with the same text.
    if ((prepared || !photo_prep::OutputExists(output)) && !fs::remove(fs::path(PhotoU8(output)), ec))
        log.LogProcessError("FormItemInfoCls::AddPhotoToWord - 53 (Parvex) File not found " + PhotoU8(output) + " 0");
    return ok;
}

} // namespace parvex

namespace parvex {

// Places one diagram and its hotspots. Most failures are logged and the work goes on; false is
// returned only for a diagram without a usable size, and then the placeholder stays.
bool FormItemInfoCls::AddWordDiagram(ErrorClass& log, ooxml::word::Document& doc, const std::string& shape,
                                     int16_t diagram)
{
    auto logged = [&](const std::string& what) {
        log.LogProcessError("FormItemInfoCls::AddWordDiagram - 5 (Word) " + what + " 0");
    };
    auto loggedError = [&](const std::exception& e) { log.LogProcessError("FormItemInfoCls::AddWordDiagram - " + ErrorText(e)); };
    // A quotient by zero is logged (0 / 0 as an overflow) and leaves the value as it was.
    auto quotient = [&](double a, double b, double& into) {
        if (b != 0) {
            into = a / b;
            return;
        }
        try {
            Raise(a == 0 ? vberr::kOverflow : vberr::kDivisionByZero);
        } catch (const std::exception& e) {
            loggedError(e);
        }
    };
    // A missing placeholder is logged; the steps go on with a zero box and no request text.
    const auto placeholder = doc.ShapeBoxOf(shape);
    if (!placeholder)
        logged("The requested member of the collection does not exist.");
    const ooxml::word::ShapeBox read = placeholder.value_or(ooxml::word::ShapeBox{});
    int32_t top = int32_t(RoundHalfEven(read.top)), width = int32_t(RoundHalfEven(read.width)),
            height = int32_t(RoundHalfEven(read.height)), left = int32_t(RoundHalfEven(read.left));
    const std::wstring request = GlobalUtil::FromUtf8(doc.ShapeText(shape));
    const Record& r = m_diagrams[size_t(diagram)];
    double W = 0, H = 0;
    try {
        W = CLng(PhotoAt(r, field::kWidth));
        H = CLng(PhotoAt(r, field::kHeight));
    } catch (const std::exception& e) {
        loggedError(e);
    }
    const std::wstring path = r.size() > 3 ? r[3] : L"", klass = r.size() > 5 ? r[5] : L"";
    // Later steps divide by W and H. An unreadable field has left a 0 here, so it ends the call as
    // well.
    if (W <= 0 || H <= 0)
        return false;
    bool prepared = false, crop = false;
    int32_t result = -1;
    double s = 1.0, p = 3, offX = 0, offY = 0, padW = 0, padH = 0, ratio = 0, tW = W, tH = H;
    std::string error;
    if (request.size() >= 2) {
        const size_t slash = path.find_last_of(L"\\/");
        const std::wstring fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
        // The copy gets a prefixed name beside the original: "maps/site.png" becomes
        // "maps/NEW_PIC_site.png".
        const std::wstring output = ReplaceAll(path, fileName, L"NEW_PIC_" + fileName);
        prepared = true;
        Ostrim o;
        o.SetXMLText(request);
        const int16_t rel = FindFormItem(L"IncidentSecurityClassReleaseability");
        const std::wstring releasability = rel != -1 ? m_formItems[size_t(rel)][field::kValue] : L"";
        if (rel != -1)
            o.SetFrameText(releasability);
        double A = 0;
        quotient(width, height, A);
        if (o.GetScaleStrategy() == L"Crop") {
            crop = true;
            // The side that is too long for the box's ratio is cut equally at both ends. A 600 by
            // 400 picture in a square box keeps its height, gets width 400 and loses 100 on the
            // left and on the right.
            if (W / H >= A) {
                tW = RoundHalfEven(A * tH);
                offX = RoundHalfEven((W - tW) / 2);
            } else {
                tH = RoundHalfEven(tW / A);
                offY = RoundHalfEven((H - tH) / 2);
            }
            // Narrow crops are enlarged to a width of 800, offsets included, because the hotspots
            // are mapped with the same numbers. The 400 by 400 crop gets s = 2, a size of 800 by
            // 800 and offX 200.
            if (tW <= 800) {
                quotient(800, tW, s);
                tW = RoundHalfEven(s * tW);
                tH = RoundHalfEven(s * tH);
                offY = RoundHalfEven(s * offY);
                offX = RoundHalfEven(s * offX);
            }
        } else {
            // Room for the frame is added around the picture, 2 percent in width and p + 1 = 4
            // percent in height: 1000 by 500 becomes 1020 by 520, with both paddings 20. p changes
            // to 5 only after this has been worked out.
            tW = RoundHalfEven(W + W * 0.02);
            tH = RoundHalfEven(H + (p + 1) / 100 * H);
            padH = tH - H;
            padW = tW - W;
            if (tH / tW <= 0.5)
                p = 5;
            FitToRatio(left, top, width, height, tW / tH);
        }
        // Page units per image pixel, needed for the hotspots. It must follow FitToRatio, which
        // can change the width.
        quotient(width, tW, ratio);
        o.SetImageFilePathIn(path);
        o.SetImageFilePathOut(output);
        // Converted to a whole number first, since to_wstring on a double would append decimals,
        // as in "1020.000000".
        o.SetImageTargetHeight(std::to_wstring((long long)tH));
        o.SetImageTargetWidth(std::to_wstring((long long)tW));
        o.SetTopFrame_SizePct(p == 3 ? L"3" : L"5");
        o.SetGraphicFilepathIn(m_templatePath + L"/" + programName + L".png");
        o.SetFrameBkgndColor(L"0,255,0");
        // The diagram's own class goes before the releasability of the incident, which serves only
        // when the class is empty.
        o.SetFrameText(!klass.empty() ? klass : releasability);
        result = int16_t(o.AddClassificationFrame(log));
        if (!doc.AddPicture(fs::path(PhotoU8(output)),
                            ooxml::word::ShapeBox{double(left), double(top), double(width), double(height)}, shape,
                            &error))
            logged(error);
        std::error_code ec;
        if (!fs::remove(fs::path(PhotoU8(output)), ec))
            log.LogProcessError("FormItemInfoCls::AddWordDiagram - 53 (Parvex) File not found " + PhotoU8(output) + " 0");
    }
    // No request, or framing that did not return 0: the original goes in with its own proportions,
    // and ratio is reckoned anew from the original width, so 1000 pixels across 500 units give
    // 0.5.
    if (!prepared || result != 0) {
        FitToRatio(left, top, width, height, W / H);
        ratio = width / W;
        if (!doc.AddPicture(fs::path(PhotoU8(path)),
                            ooxml::word::ShapeBox{double(left), double(top), double(width), double(height)}, shape,
                            &error))
            logged(error);
    }
    // Hotspots, added while the placeholder still anchors them; it goes afterwards.
    int16_t links = 0;
    try {
        // Field 7 holds the number of hotspots and their descriptions start at field 8. A count
        // that cannot be read is logged and taken as 0.
        links = r.size() > 7 && !r[7].empty() ? CInt(r[7]) : 0;
    } catch (const std::exception& e) {
        loggedError(e);
    }
    // Built only now, since the branches above can still change the box, the scale and the ratio.
    const HotspotPlacement placement{s, prepared && result == 0, crop, offX, offY, tW, tH, padW, padH, p,
                                     ratio, double(left), double(top)};
    // The entry starts with the declared link count and the document name, followed by the names
    // of the rectangles actually added. There can be fewer names than the count says.
    Record entry{std::to_wstring(links), GlobalUtil::FromUtf8(doc.Name())};
    for (int i = 1; i <= links; ++i) {
        if (size_t(7 + i) >= r.size())
            break;
        HotspotRect spot;
        try {
            if (!MapHotspot(r[size_t(7 + i)], placement, spot))
                continue;
        } catch (const std::exception& e) {
            loggedError(e);
            continue;
        }
        const double x1 = spot.x, y1 = spot.y, w = spot.w, h = spot.h;
        if (x1 < 0 || y1 < 0 || w <= 0 || h <= 0)
            continue;
        std::string name;
        // Word does not accept hyphens in bookmark names, so "A1-B2" becomes "A1B2".
        const std::string target = PhotoU8(ReplaceAll(spot.target, L"-", L""));
        if (!doc.AddRectangle(ooxml::word::ShapeBox{x1, y1, w, h}, shape, target, &name, &error)) {
            logged(error);
            // A second attempt is made only if the bookmark name was refused or a name was handed
            // back despite the failure.
            if (name.empty() && error != "bad bookmark name")
                continue;
            // A name Word refuses: the rectangle without its bookmark.
            if (!doc.AddRectangle(ooxml::word::ShapeBox{x1, y1, w, h}, shape, "", &name, &error))
                continue;
        }
        entry.push_back(GlobalUtil::FromUtf8(name));
    }
    if (!doc.DeleteShape(shape))
        logged("The placeholder could not be deleted.");
    if (links != 0) {
        // The new entry's index equals the present size, and 32767 is the largest that fits in 16
        // bits. The error leaves this method after the picture has been placed.
        if (m_diagramLinkList.size() > 32767)
            Raise(vberr::kOverflow);
        m_diagramLinkList.push_back(std::move(entry));
    }
    return true;
}

} // namespace parvex
