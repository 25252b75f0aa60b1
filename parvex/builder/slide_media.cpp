// Diagram, photo and video slides and the links between them.
#include "parvex/builder/form_item_info.h"
#include "parvex/builder/hotspot.h"
#include "parvex/builder/photo_prep.h"
#include "parvex/builder/slide_util.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "parvex/ostrim/ostrim.h"
#include "platform/ooxml/presentation/presentation.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace parvex {

using namespace ooxml::pptx;

namespace {

// Order matters: SetReturnLinks hands these out from left to right once ReturnToDiagram is taken.
// MediaSlides::Buttons spells the same names out again, so a name added here must be added there
// too, or an unused button stays on the slide.
const wchar_t* const kButtons[] = {L"ReturnBtn2", L"ReturnBtn3", L"ReturnBtn4", L"ReturnBtn5", L"ReturnBtn6"};

// Builds the link form that points at a slide by its ID: ID 256 gives " 256,000,No Title".
// SetReturnLinks writes it both ways, from hotspot to media slide and from return button to
// diagram.
std::wstring LinkText(PSlideRef s) { return L" " + std::to_wstring(s.SlideID()) + L",000,No Title"; }

// Survey uses this to keep the return buttons out of its name list. Without it FillShapes would
// delete them as unmatched shapes before SetReturnLinks could link them.
bool IsButton(const std::wstring& name)
{
    if (SlideText::Eq(name, L"ReturnToDiagram"))
        return true;
    for (auto b : kButtons)
        if (SlideText::Eq(name, b))
            return true;
    return false;
}

fs::path MediaPath(const std::wstring& s) { return fs::path(SlideText::U8(s)); }

void RemoveFile(ErrorClass& log, const std::string& prefix, const std::wstring& path)
{
    // The error_code overload reports a failed removal without throwing. It returns false for a
    // file that does not exist as well as for one that cannot be removed, so both cases are logged
    // with the same text and the ENOENT number.
    std::error_code ec;
    if (!fs::remove(MediaPath(path), ec))
        log.LogProcessError(prefix + "53 (Parvex) File not found " + SlideText::U8(path) + " " + std::to_string(ENOENT));
}

} // namespace

// Resolves the links that wait for the slide at slideIndex. Earlier calls stored each linking
// slide in m_diagramLinkList as count, slide name, then shape names, and those shapes carry the
// name of their target slide as sub-address. A shape that names this slide is re-pointed to its
// slide ID, and a free return button here is linked back. The slide must have its final name
// before the call. The result tells Buttons whether a button was made.
bool FormItemInfoCls::SetReturnLinks(ErrorClass& log, Deck& deck, int32_t slideIndex)
{
    bool result = false;
    PSlide target = deck.SlideAt(slideIndex);
    const std::wstring targetName = target.Name();
    // From the first slide look-up on, errors are logged; a count that cannot be read then
    // leaves the one read before.
    bool lookedUp = false;
    int16_t n = 0;
    // Runs from the newest entry down to 1; entry 0 is not read. With three entries e is 2, then
    // 1. The test comes before the decrement, so an empty list ends the loop at once.
    for (size_t e = m_diagramLinkList.size(); e-- > 1;) {
        const Record& entry = m_diagramLinkList[e];
        try {
            n = CInt(SlideText::At(entry, 0));
        } catch (const std::exception& ex) {
            // Only the first entry visited can get here with lookedUp still false. Its exception
            // leaves the method before a link has been changed, and AddMediaSlides catches it.
            if (!lookedUp)
                throw;
            log.LogProcessError(ErrorText(ex));
        }
        lookedUp = true;
        try {
            // The slide is found by the name its entry was stored under, so a slide must not be
            // renamed once it is in the list.
            PSlide diagram = deck.FindSlide(SlideText::At(entry, 1));
            if (!diagram)
                throw VbError(-2147188160, "Slides", "Item " + SlideText::U8(entry[1]) + " not found in the Slides collection.");
            const int position = diagram.Index();
            // The position goes in as plain text and is not updated later. It holds while new
            // slides are added behind the diagram, as MediaSlides::Append does.
            const std::wstring back = LangText(L"406", L"Return to slide") + L"  " + Str(position);
            // Shape names start at index 2, hence j + 1. For the entry {"2", "LinkSlide300", "7",
            // "9"}, j = 1 reads "7" and j = 2 reads "9". Each j has its own try, so one missing
            // shape does not stop the next.
            for (int j = 1; j <= n; ++j) {
                try {
                    PShape hot = diagram.FindShape(SlideText::At(entry, size_t(j + 1)));
                    if (!hot)
                        Raise(vberr::kSubscript);
                    const std::wstring sub = hot.SubAddress();
                    // The empty test keeps a shape without a link from matching a target without a
                    // name.
                    if (sub.empty() || sub != targetName)
                        continue;
                    // From here the sub-address holds the ID form and no longer equals a plain
                    // slide name, so a later pass does not take this hotspot for an open one. This
                    // is done before the button search, so the forward link stands even when no
                    // button is free.
                    hot.SetSubAddress(LinkText(target));
                    // An attempt that fails part-way still counts as a button made.
                    auto make = [&](PShape button) {
                        result = true;
                        button.SetSubAddress(LinkText(diagram));
                        button.Frame().SetText(back);
                    };
                    // A button the slide lacks is logged and passed over.
                    auto button = [&](const wchar_t* name) {
                        PShape b = target.FindShape(name);
                        if (!b)
                            log.LogProcessError(ErrorText(VbError(
                                -2147188160, "Shapes", "Item " + SlideText::U8(name) + " not found in the Shapes collection.")));
                        return b;
                    };
                    PShape first = button(L"ReturnToDiagram");
                    // An empty sub-address marks a button as free. Three hotspots that point here
                    // take ReturnToDiagram, ReturnBtn2 and ReturnBtn3 in turn, provided the slide
                    // has them and they start without a link.
                    if (first && first.SubAddress().empty()) {
                        make(first);
                        continue;
                    }
                    for (auto name : kButtons) {
                        PShape b = button(name);
                        if (b && b.SubAddress().empty()) {
                            make(b);
                            break;
                        }
                    }
                } catch (const std::exception& ex) {
                    log.LogProcessError(ErrorText(ex));
                }
            }
        } catch (const std::exception& ex) {
            log.LogProcessError(ErrorText(ex));
        }
    }
    return result;
}

// Replaces the placeholder with the diagram's picture and lays an invisible rectangle over each
// link area. Text in the placeholder asks for a prepared copy from Ostrim; without text, or if the
// preparation fails, the original file is placed. The slide and its rectangles then go into
// m_diagramLinkList for SetReturnLinks. On return, shape is the last rectangle made, or else the
// picture if one was placed. The result is false when the stored size is not positive, and the
// placeholder then stays.
bool FormItemInfoCls::AddDiagram(ErrorClass& log, Deck&, PSlide& slide, PShape& shape, int16_t diagramIndex)
{
    const std::string prefix = "FormItemInfoCls::AddDiagram - ";
    // A failing step is logged and the method goes on, with variables the step had not yet
    // assigned keeping their initial values. Code after a step must therefore cope with zeros,
    // empty strings and an empty picture.
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            log.LogProcessError(prefix + ErrorText(e));
        }
    };
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::wstring request, name, group;
    step([&] {
        const Box b = shape.GetBox();
        left = SlideText::Round32(b.left);
        top = SlideText::Round32(b.top);
        width = SlideText::Round32(b.width);
        height = SlideText::Round32(b.height);
    });
    // A picture, table or line has no text to read: that read fails on its own.
    step([&] {
        const int kind = shape.Type();
        const bool textShape = kind == shapetype::kAutoShape || kind == shapetype::kPlaceholder || kind == shapetype::kTextBox;
        request = textShape && !shape.HasTextFrame() ? L"" : shape.Frame().Text();
    });
    step([&] {
        name = shape.Name();
        group = GetShapeTag(shape, L"Group", L"");
    });
    const Record& r = m_diagrams[size_t(diagramIndex)];
    int32_t W = 0, H = 0;
    std::wstring path, klass;
    step([&] {
        W = CLng(SlideText::At(r, field::kWidth));
        H = CLng(SlideText::At(r, field::kHeight));
        path = SlideText::At(r, field::kDgmPath);
        klass = SlideText::At(r, field::kDgmClass);
    });
    // Also catches a size that could not be read, since W and H then stay 0. The divisions by W
    // and H further down rely on this test.
    if (W <= 0 || H <= 0)
        return false;
    bool prepared = false, crop = false;
    int32_t result = -1;
    double scale = 1.0, p = 3, offX = 0, offY = 0, padW = 0, padH = 0, ratio = 0, tW = W, tH = H;
    PShape picture;
    bool placeholderGone = false;
    if (!request.empty()) {
        const size_t slash = path.find_last_of(L"\\/");
        const std::wstring fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);
        // The prepared copy goes beside the source: "media/a.png" becomes "media/NEW_PIC_a.png".
        // It is a temporary file, removed again once the picture has been placed.
        const std::wstring output = ReplaceAll(path, fileName, L"NEW_PIC_" + fileName);
        prepared = true;
        Ostrim o;
        o.SetXMLText(request);
        std::wstring releasability;
        step([&] {
            const int16_t rel = FindFormItem(L"IncidentSecurityClassReleaseability");
            if (rel != -1) {
                releasability = SlideText::At(m_formItems[size_t(rel)], field::kValue);
                o.SetFrameText(releasability);
            }
        });
        // A quotient by zero fails its step: the value stays as it was.
        auto divide = [&](double& out, double a, double b) {
            step([&] {
                if (b == 0)
                    Raise(vberr::kDivisionByZero);
                out = a / b;
            });
        };
        double A = 0;
        // A box with no height leaves A at 0 and logs the failure. The crop branch then gets a
        // target width of 0, and the later quotients by tW fail in the same logged way, leaving
        // scale at 1 and ratio at 0.
        divide(A, width, height);
        if (o.GetScaleStrategy() == L"Crop" || request == L"Crop" || request == L"Resize") {
            crop = true;
            // Cuts the longer side to the box's aspect and keeps the middle. A 2000 x 500 source
            // in a square box has A = 1, so tW becomes 500 and offX (2000 - 500) / 2 = 750.
            if (double(W) / H < A) {
                tH = RoundHalfEven(W / A);
                offY = RoundHalfEven((H - tH) / 2);
            } else {
                tW = RoundHalfEven(H * A);
                offX = RoundHalfEven((W - tW) / 2);
            }
            // Enlarges a narrow cut to 800 wide. The offsets must grow by the same scale, because
            // the hotspots are mapped in the enlarged picture: tW = 500 gives scale 1.6, so offX
            // goes from 750 to 1200.
            if (tW <= 800) {
                divide(scale, 800, tW);
                tW = RoundHalfEven(scale * tW);
                tH = RoundHalfEven(scale * tH);
                offY = RoundHalfEven(scale * offY);
                offX = RoundHalfEven(scale * offX);
            }
        } else {
            // Leaves room for the frame: 1000 x 400 becomes 1020 x 416, so padW is 20 and padH is
            // 16. Both are worked out while p is still 3. Here 416 / 1020 is about 0.41, so p then
            // becomes 5, which does not change the sizes already set.
            tW = RoundHalfEven(W * 0.02 + W);
            tH = RoundHalfEven((p + 1) / 100 * H + H);
            padH = tH - H;
            padW = tW - W;
            if (tH / tW <= 0.5)
                p = 5;
            // The box has to take the target's aspect before ratio is computed, because ratio uses
            // the fitted width. The crop branch needs no such fit, as its cut already follows the
            // box.
            FitToRatio(left, top, width, height, tW / tH);
        }
        // Slide units per pixel of the prepared picture: a box 400 wide and a target 800 wide give
        // 0.5. MapHotspot receives it through the placement below.
        divide(ratio, width, tW);
        o.SetImageFilePathIn(path);
        o.SetImageFilePathOut(output);
        o.SetImageTargetHeight(Str((long long)tH));
        o.SetImageTargetWidth(Str((long long)tW));
        o.SetTopFrame_SizePct(p == 5 ? L"5" : L"3");
        o.SetGraphicFilepathIn(m_templatePath + L"/" + programName + L".png");
        // With a class, the class is the frame text and the frame takes 4 percent at the top and 1
        // at the bottom. Without one, both frames are 0 and the releasability value is passed
        // instead. The colour is read from the placeholder's tags, so this must come before its
        // deletion.
        if (!klass.empty()) {
            o.SetFrameBkgndColor(GetShapeTag(shape, L"FrameColor", klass));
            o.SetFrameText(klass);
            o.SetTopFrame_SizePct(L"4");
            o.SetBottomFrame_SizePct(L"1");
        } else {
            o.SetFrameBkgndColor(GetShapeTag(shape, L"FrameColor", releasability));
            o.SetFrameText(releasability);
            o.SetTopFrame_SizePct(L"0");
            o.SetBottomFrame_SizePct(L"0");
        }
        // Here the text is a bare keyword, so the strategy is handed over explicitly. For other
        // text Ostrim keeps what it took from SetXMLText.
        if (request == L"Crop" || request == L"Resize")
            o.SetScaleStrategy(request);
        result = o.AddClassificationFrame(log);
        // The placeholder goes first, whether or not the preparation worked. A non-zero result is
        // then thrown as an error so that it is logged, and picture stays empty for the fallback
        // below.
        step([&] {
            shape.Delete();
            placeholderGone = true;
            if (result != 0)
                throw VbError(53, "Parvex", "File not found");
            picture = slide.AddPicture(MediaPath(output), Box{double(left), double(top), double(width), double(height)});
        });
        RemoveFile(log, prefix, output);
    }
    // Falls back to the original file. Box and ratio are computed again from W and H, because the
    // values above were made for the prepared size.
    if (!prepared || result != 0) {
        FitToRatio(left, top, width, height, double(W) / H);
        ratio = double(width) / W;
        step([&] {
            // Deleting a second time is turned into a logged error. If the first Delete failed,
            // placeholderGone is still false and the deletion is tried again here.
            if (placeholderGone)
                throw VbError(-2147188160, "Shape", "The shape has been deleted.");
            shape.Delete();
        });
        step([&] { picture = slide.AddPicture(MediaPath(path), Box{double(left), double(top), double(width), double(height)}); });
    }
    if (picture) {
        step([&] {
            // The picture takes over the placeholder's name and group, which is why both were read
            // before the deletion.
            picture.SetName(name);
            picture.AddTag(L"Skip", L"Skip");
            picture.ZOrder(1);
            if (!group.empty())
                picture.AddTag(L"Group", group);
        });
        shape = picture;
    }
    // 7. Hotspots.
    const HotspotPlacement placement{scale, prepared && result == 0, crop, offX, offY, tW, tH, padW, padH, p,
                                     ratio, double(left), double(top)};
    Record entry;
    int16_t linkCount = 0;
    // An empty count is no number: a failed, logged step that leaves 0.
    step([&] { linkCount = CInt(SlideText::At(r, field::kDgmLinkCount)); });
    // The link areas follow the count field directly, so area i is at kDgmLinkCount + i. Each is a
    // step of its own, and one bad area does not stop the others.
    for (int i = 1; i <= linkCount; ++i) {
        step([&] {
            HotspotRect spot;
            // A coordinate that is no number is logged and stays 0.
            if (!MapHotspot(SlideText::At(r, size_t(field::kDgmLinkCount + i)), placement, spot,
                            [&](const std::exception& e) { log.LogProcessError(prefix + ErrorText(e)); }))
                return;
            const double x1 = spot.x, y1 = spot.y, w = spot.w, h = spot.h;
            // Written as a negated test so that a NaN coordinate is refused too: each comparison
            // with NaN is false, which a plain test for x1 < 0 would let pass.
            if (!(x1 >= 0 && y1 >= 0 && w > 0 && h > 0))
                return;
            PShape hot = slide.AddRectangle(Box{x1, y1, w, h});
            // The shape's ID becomes its name, which gives SetReturnLinks a name to find it by on
            // this slide. The name goes into entry before the look and the link are set, so a
            // failure there does not lose it.
            hot.SetName(std::to_wstring(hot.Id()));
            hot.AddTag(L"Skip", L"Skip");
            entry.push_back(hot.Name());
            hot.SetFillTransparency(1.0);
            hot.SetLineTransparency(1.0);
            // For now this is the target slide's name, not a finished link. SetReturnLinks
            // compares it with the name of each media slide and swaps it for the ID form.
            hot.SetSubAddress(spot.target);
            shape = hot;
        });
    }
    if (linkCount != 0) {
        step([&] {
            // The rename must come before the list is built, as SetReturnLinks looks the slide up
            // by the stored name. The entry has the layout count, slide name, shape names.
            slide.SetName(L"LinkSlide" + std::to_wstring(slide.SlideID()));
            Record list{Str(linkCount), slide.Name()};
            list.insert(list.end(), entry.begin(), entry.end());
            m_diagramLinkList.push_back(list);
        });
    }
    return true;
}

// Replaces the placeholder with a photo, prepared by Ostrim if the placeholder holds text. Unlike
// in AddDiagram, the reads and the preparation are not wrapped in steps: an exception there leaves
// the method and the caller must catch it. From the placing on, errors are logged here. On success
// shape is the new picture. With link set, the photo becomes a hotspot to the slide named by its
// GUID.
bool FormItemInfoCls::AddPhotoToSlide(ErrorClass& log, PSlide& slide, PShape& shape, int16_t photo, bool link)
{
    const std::string prefix = "FormItemInfoCls::AddPhotoToSlide - ";
    // 1-2.
    const std::wstring lineColor = GetShapeTag(shape, L"LineColor", L""), lineWidth = GetShapeTag(shape, L"LineWidth", L""),
                       group = GetShapeTag(shape, L"Group", L"");
    const Box b = shape.GetBox();
    int32_t top = SlideText::Round32(b.top), width = SlideText::Round32(b.width), height = SlideText::Round32(b.height),
            left = SlideText::Round32(b.left);
    // A picture, table or line has no text to read: the placement fails here.
    const int kind = shape.Type();
    const bool textShape = kind == shapetype::kAutoShape || kind == shapetype::kPlaceholder || kind == shapetype::kTextBox;
    const std::wstring request = textShape && !shape.HasTextFrame() ? L"" : shape.Frame().Text();
    const Record& r = m_photos[size_t(photo)];
    const int32_t W = CLng(SlideText::At(r, field::kWidth)), H = CLng(SlideText::At(r, field::kHeight));
    const std::wstring path = SlideText::At(r, field::kPath), guid = SlideText::At(r, field::kGuid);
    std::wstring klass = SlideText::At(r, field::kClass);
    // 3-4.
    std::wstring colour = GetShapeTag(shape, L"FrameColor", klass);
    // No colour for the photo's own class: the cardinal classification is tried instead, and klass
    // is emptied so that the old class does not show in the band. A colour found this way is
    // stored with the GUID in m_frameColors. If none is found, a row stored earlier for the same
    // GUID supplies both class and colour.
    if (colour.empty()) {
        const int16_t cardinal = FindFormItem(L"CardinalDirectionsSecurityClassification");
        if (cardinal != -1) {
            const std::wstring cc = SlideText::At(m_formItems[size_t(cardinal)], field::kValue);
            colour = GetShapeTag(shape, L"CardinalFrameColor", cc);
            klass.clear();
            if (!colour.empty()) {
                m_frameColors.push_back({guid, cc, colour});
            } else {
                // Row 0 is not looked at. The loop does not stop at a match, so the latest row for
                // the GUID wins.
                for (size_t i = 1; i < m_frameColors.size(); ++i)
                    if (m_frameColors[i].size() >= 3 && m_frameColors[i][0] == guid) {
                        klass = m_frameColors[i][1];
                        colour = m_frameColors[i][2];
                    }
            }
        }
    }
    // 5.
    const std::wstring zorder = GetShapeTag(shape, L"ZOrder", L"");
    std::wstring stampL = GetShapeTag(shape, L"StampTxtLeft", L""), stampR = GetShapeTag(shape, L"StampTxtRight", L"");
    std::wstring band = klass;
    // All three parts are needed; otherwise the band is the class alone. A stamp tag may name a
    // form item, whose value then replaces it, and any other text is used as it stands. "L", "K"
    // and "R" give "L  K  R".
    if (!klass.empty() && !stampL.empty() && !stampR.empty()) {
        for (auto* s : {&stampL, &stampR}) {
            const int16_t item = FindFormItem(*s);
            if (item != -1)
                *s = SlideText::At(m_formItems[size_t(item)], field::kValue);
        }
        band = stampL + L"  " + klass + L"  " + stampR;
    }
    // 6-7.
    shape.Delete();
    if (W < 1 || H < 1)
        return false;
    // 8-9.
    const std::wstring output = photo_prep::PreparedPath(path, photo);
    double tW = W, tH = H;
    photo_prep::AtLeast800Wide(tW, tH);
    bool prepared = false;
    int32_t result = -1;
    if (!request.empty()) {
        prepared = true;
        Ostrim o;
        o.SetXMLText(request);
        if (o.GetScaleStrategy() == L"Crop" || request == L"Crop" || request == L"Resize") {
            // Cut to the box's aspect; a box of no height, or a cut that leaves no width to
            // enlarge, divides by zero.
            if (height == 0)
                Raise(vberr::kDivisionByZero);
            const double A = double(width) / height;
            // Cuts the longer side as in AddDiagram, but without keeping offsets, since no link
            // areas are mapped onto a photo. A 1600 x 1200 photo in a square box gives A = 1 and
            // tW = 1200.
            if (double(W) / H < A)
                tH = RoundHalfEven(tW / A);
            else
                tW = RoundHalfEven(tH * A);
            if (tW == 0)
                Raise(vberr::kDivisionByZero);
            photo_prep::AtLeast800Wide(tW, tH);
        } else {
            FitToRatio(left, top, width, height, tW / tH);
        }
        o.SetFrameText(band);
        photo_prep::SetFiles(o, path, output, tW, tH, m_templatePath + L"/" + programName + L".png");
        o.SetFrameBkgndColor(colour);
        // Without a colour the frame takes no room at all, even if there is band text.
        o.SetTopFrame_SizePct(colour.empty() ? L"0" : L"4");
        o.SetBottomFrame_SizePct(colour.empty() ? L"0" : L"1");
        if (request == L"Crop" || request == L"Resize")
            o.SetScaleStrategy(request);
        result = o.AddClassificationFrame(log);
    }
    // 11.
    bool placed = false;
    try {
        // No prepared picture to place, so the box is fitted to the photo and the original path is
        // used below.
        if (!prepared || result != 0)
            FitToRatio(left, top, width, height, tW / tH);
        shape = slide.AddPicture(MediaPath(prepared && result == 0 ? output : path),
                                 Box{double(left), double(top), double(width), double(height)});
        placed = true;
    } catch (const std::exception& e) {
        SlideText::Log(log, prefix, e);
    }
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            SlideText::Log(log, prefix, e);
        }
    };
    if (placed) {
        if (!lineColor.empty()) {
            // Colour and width are separate steps, so an unreadable colour does not keep the width
            // from being set. An empty width tag means 0.75.
            step([&] { shape.SetLineColor(SlideText::ColourNumber(lineColor)); });
            step([&] { shape.SetLineWidth(lineWidth.empty() ? 0.75 : Val(lineWidth)); });
        }
        step([&] { shape.ZOrder(zorder.empty() ? 1 : CInt(zorder)); });
        // Must come before the link entry below, which stores shape.Name() for the later look-up.
        step([&] { shape.SetName(std::to_wstring(shape.Id())); });
        if (link) {
            // The GUID is a stand-by target: AddMediaSlides names the photo's slide after it, and
            // SetReturnLinks then turns it into a real link.
            step([&] { shape.SetSubAddress(guid); });
            step([&] {
                if (GetSlideTag(slide, L"SlideName", L"").empty()) {
                    const std::wstring t = SlideText::W(log.CurrentTemplate);
                    // Cuts at the first dot, so "Site.v2.pptx" gives "Site". A name without a dot
                    // gets an empty tag first and is then reported as an error.
                    const size_t dot = t.find(L'.');
                    slide.AddTag(L"SlideName", dot == std::wstring::npos ? L"" : t.substr(0, dot));
                    if (dot == std::wstring::npos)
                        Raise(vberr::kSubscript);
                }
            });
            step([&] {
                slide.SetName(L"LinkSlide" + std::to_wstring(slide.SlideID()));
                // The same layout as AddDiagram's entries, with a count of 1, so SetReturnLinks
                // handles both alike.
                m_diagramLinkList.push_back({L"1", slide.Name(), shape.Name()});
            });
        }
        step([&] {
            if (!group.empty())
                shape.AddTag(L"Group", group);
        });
    }
    // 14. Without a prepared file the removal fails and is logged. A file of that name that
    // no request of this placement wrote is someone else's and stays.
    if (prepared || !photo_prep::OutputExists(output))
        RemoveFile(log, prefix, output);
    return placed;
}

namespace {

// What photo and video slides share: the template slide appended and filled.
struct MediaSlides {
    // These are references, so a MediaSlides must not outlive the call that made it.
    // AddPhotosToPPP and AddVideosToPPP each build one on the stack.
    FormItemInfoCls& b;
    ErrorClass& log;
    FormItemInfoCls::Deck& deck;
    const char* prefix;
    // Survey leaves this name out of its list, so FillShapes neither fills nor deletes the media
    // placeholder.
    const wchar_t* placeholder;
    // Photo slides give every logo shape the logo and log the renaming of a removed shape.
    bool photo = false;

    // Photo slides log the short line (number, source, description, system error).
    void Fail(const std::exception& e) const
    {
        if (photo)
            log.LogProcessError(prefix + ErrorText(e));
        else
            SlideText::Log(log, prefix, e);
    }

    // Goes through the names taken by Survey. A form item of that name comes first, then the
    // record's own meta items, and a shape that matches neither is deleted. Filled shapes are
    // renamed to their ID, so when two shapes share a name the second look-up does not meet the
    // one already filled.
    void FillShapes(PSlideRef slide, const Record& r, const std::vector<std::wstring>& names)
    {
        auto step = [&](auto&& f) {
            try {
                f();
            } catch (const std::exception& e) {
                Fail(e);
            }
        };
        const int16_t metaCount = CInt(SlideText::At(r, field::kMetaCount).empty() ? L"0" : r[field::kMetaCount]);
        for (const auto& name : names)
            step([&] {
                PShape sh = slide.FindShape(name);
                if (!sh)
                    Raise(vberr::kSubscript);
                bool matched = false;
                const int16_t item = b.FindFormItem(name);
                if (item != -1) {
                    matched = true;
                    // Index and fields are set together, so that b describes one and the same item
                    // while UpdateShape runs.
                    b.currentFormItem = item;
                    b.currentFields = b.FormItems()[size_t(item)];
                    step([&] {
                        PSlide s = slide;
                        if (b.UpdateShape(log, deck, s, sh) && sh)
                            sh.SetName(std::to_wstring(sh.Id()));
                    });
                } else {
                    // Meta items are 4 fields apart from index 10: for k = 2 the name is at 14,
                    // the text at 16 and the type at 17. The count starts at 2 because item 1, at
                    // 10, is the "SlideSelector" that AddMediaSlides has already used.
                    for (int k = 2; k <= metaCount; ++k) {
                        const size_t at = size_t(10 + 4 * (k - 1));
                        if (!SlideText::Eq(SlideText::At(r, at), name))
                            continue;
                        matched = true;
                        const std::wstring& text = SlideText::At(r, at + 2);
                        const std::wstring& type = SlideText::At(r, at + 3);
                        // Each colour and the text are steps of their own: a bad colour tag
                        // leaves the text to be put in.
                        auto colours = [&] {
                            if (sh.GetTags().empty())
                                return;
                            step([&] {
                                if (auto c = FormItemInfoCls::GetShapeTag(sh, L"FillColor", text); !c.empty())
                                    sh.SetFill(SlideText::Rgb(c));
                            });
                            step([&] {
                                if (auto c = FormItemInfoCls::GetShapeTag(sh, L"TextColor", text); !c.empty())
                                    sh.Frame().SetFontColor(SlideText::Rgb(c));
                            });
                        };
                        auto fillText = [&] { step([&] { b.FillText(log, deck, sh, text); }); };
                        bool deleted = false;
                        if (type == L"fiCombo") {
                            colours();
                            fillText();
                        } else if (type == L"fiText") {
                            if (sh.Type() == shapetype::kTable) {
                                step([&] {
                                    PSlide s = slide;
                                    b.FillTable(deck, s, sh, int16_t(slide.Index()), sh.Name(), &log);
                                });
                            } else {
                                colours();
                                fillText();
                            }
                        } else if (type == L"fiRichText") {
                            fillText();
                        } else if (type == L"fiCBox") {
                            step([&] { sh.Frame().SetAnchorMiddle(); });
                            // An empty check box item removes its shape. The deleted flag keeps
                            // the rename below from touching a shape that is gone.
                            if (text.empty())
                                step([&] {
                                    sh.Delete();
                                    deleted = true;
                                });
                        }
                        if (!deleted && sh)
                            step([&] { sh.SetName(std::to_wstring(sh.Id())); });
                        else if (photo)
                            step([] { throw VbError(-2147188160, "Shape", "The shape has been deleted."); });
                        // Only the first meta item with this name is used.
                        break;
                    }
                }
                if (SlideText::Eq(name, L"logo")) {
                    if (!matched || photo)
                        step([&] {
                            PSlide s = slide;
                            b.PlaceLogo(log, s, sh);
                        });
                    // Filled or not: a box here would stop an unattended run, the note goes to the log.
                    log.LogProcessError("Logo logic");
                    // Leaves only the step for this name; the loop goes on with the next. It also
                    // keeps an unmatched logo shape from being deleted below.
                    return;
                }
                if (!matched)
                    sh.Delete();
            });
    }

    // Clears away return buttons that lead nowhere, so it must run after SetReturnLinks. If none
    // was made, all six go. Otherwise ReturnToDiagram stays and a numbered button goes when its
    // sub-address is empty: with two links made, ReturnBtn3 to ReturnBtn6 are removed.
    void Buttons(PSlideRef slide, bool made)
    {
        for (const wchar_t* name :
             {L"ReturnToDiagram", L"ReturnBtn2", L"ReturnBtn3", L"ReturnBtn4", L"ReturnBtn5", L"ReturnBtn6"}) {
            try {
                PShape sh = slide.FindShape(name);
                if (!sh)
                    continue;
                if (!made || (!SlideText::Eq(name, L"ReturnToDiagram") && sh.SubAddress().empty()))
                    sh.Delete();
            } catch (const std::exception& e) {
                Fail(e);
            }
        }
    }

    // Appends the template's slides after the last one, or opens the template as the
    // deck when none is open yet (never in place of a deck that holds slides); false when
    // the template cannot be used or brings no slide.
    bool Append(const std::wstring& file)
    {
        std::string error;
        // The count from before is what shows whether a slide was added. For a deck not yet open
        // it is 0, so a template that opens but is empty is reported as having no slide.
        const int32_t before = deck.IsOpen() ? deck.SlideCount() : 0;
        const bool ok = deck.IsOpen() ? deck.InsertFromFile(MediaPath(file), before, 1, -1, &error)
                                      : deck.Open(MediaPath(file), &error);
        if (!ok)
            log.LogProcessError(std::string(prefix) + "The template (" + SlideText::U8(file) +
                                ") was refused: " + error);
        else if (deck.SlideCount() <= before)
            log.LogProcessError(std::string(prefix) + "The template (" + SlideText::U8(file) + ") has no slide.");
        return ok && deck.SlideCount() > before;
    }
};

// Returns copies of the names rather than shapes, since FillShapes renames and deletes while it
// works through them. It has to run before the media is placed, or the new picture or video would
// be in the list and could be deleted as unmatched.
std::vector<std::wstring> Survey(PSlideRef slide, const wchar_t* placeholder)
{
    std::vector<std::wstring> names;
    for (auto& sh : slide.Shapes()) {
        const std::wstring n = sh.Name();
        if (SlideText::Eq(n, L"SkipMe") || SlideText::Eq(n, placeholder) || IsButton(n))
            continue;
        names.push_back(n);
    }
    return names;
}

// One slide per media record, from the template its "SlideSelector" names: the
// slide gets the record's GUID as its name, placeFn fills the media placeholder, then
// the other shapes, the return links and the buttons follow. kind is "Photo" or "Video".
template <class PlaceFn>
void AddMediaSlides(FormItemInfoCls& b, MediaSlides& media, IProgressWindow& progress, const Table& records,
                    const wchar_t* captionDefault, const char* missingIn, const char* kind, PlaceFn placeFn)
{
    ErrorClass& log = media.log;
    FormItemInfoCls::Deck& deck = media.deck;
    // Row 0 is not a record, so four rows make three slides. An empty table gives -1 and the loop
    // does not run.
    const int16_t count = Int16(int(records.size()) - 1);
    for (int16_t i = 1; i <= count; ++i) {
        const Record r = records[size_t(i)];
        std::wstring caption = b.LangText(L"206", captionDefault) + L" " + Str(i) + L" - " + Str(count);
        progress.SetCaption(caption);
        // Set to the record's ID first, so that the log has a context even before the template is
        // known. It is replaced by template name and number once the slide exists.
        log.CurrentTemplate = SlideText::U8(SlideText::At(r, field::kId));
        // The size test protects the direct reads of r[10] and r[12]. These are the name and value
        // of the first meta item, and the value names the template.
        if (r.size() <= 12 || !SlideText::Eq(r[10], L"SlideSelector")) {
            log.LogProcessError(std::string("MetaItem \"SlideSelector\" is missing in ") + missingIn + " item.");
            continue;
        }
        const std::wstring name = SlideText::Bare(r[12]);
        const std::wstring file = b.TemplateFile(name);
        // A record whose template is missing, refused or empty is passed over and the
        // next one follows.
        if (file.empty()) {
            // Reported under the name it was sought again with (".ppt" as ".pptx").
            log.LogProcessError("0 (" + SlideText::U8(b.programName) + ") Could not find template (" +
                                SlideText::U8(b.TemplatePath() + L"/" + FormItemInfoCls::ReplaceAll(name, L".ppt", L".pptx")) +
                                ") to add to presentation.");
            continue;
        }
        if (!media.Append(file))
            continue;
        try {
            log.CurrentTemplate = SlideText::U8(name) + " " + kind + " #" + std::to_string(i);
            // The last slide is the one to fill. If a template brings several, those before it
            // stay as they came.
            PSlide slide = deck.SlideAt(deck.SlideCount());
            // A name another slide holds is refused, as the application refuses it; the slide is built on.
            if (!slide.SetName(SlideText::At(r, field::kGuid)))
                media.Fail(VbError(-2147188160, "Slide",
                                   "Another slide in this presentation already has the name " +
                                       SlideText::U8(r[field::kGuid]) + "."));
            const auto names = Survey(slide, media.placeholder);
            placeFn(slide, name, i);
            media.FillShapes(slide, r, names);
            // Stays false if SetReturnLinks throws, and Buttons then removes every return button
            // it finds.
            bool made = false;
            try {
                made = b.SetReturnLinks(log, deck, deck.SlideCount());
            } catch (const std::exception& e) {
                media.Fail(e);
            }
            media.Buttons(deck.SlideAt(deck.SlideCount()), made);
        } catch (const std::exception& e) {
            media.Fail(e);
        }
    }
}

} // namespace

// Returns true even if records were passed over; what went wrong is only in the log. Each photo is
// placed with link off, because this slide is the target of links and not their source.
bool FormItemInfoCls::AddPhotosToPPP(ErrorClass& log, Deck& deck, IProgressWindow& progress, int16_t)
{
    MediaSlides media{*this, log, deck, "FormItemInfoCls::AddPhotoToPPP - ", L"PhotoImage", true};
    AddMediaSlides(*this, media, progress, m_photos, L"Loading Photos", "photo", "Photo",
                   [&](PSlide& slide, const std::wstring& name, int16_t i) {
                       try {
                           PShape number = slide.FindShape(L"PhotoNumber");
                           if (!number)
                               Raise(vberr::kSubscript);
                           number.Frame().SetText(LangText(L"405", L"Photo"));
                           // The rename takes the caption out of FillShapes' reach: its surveyed
                           // name no longer finds it, so it is not deleted as unmatched. The
                           // failed look-up is logged there instead.
                           number.SetName(std::to_wstring(number.Id()));
                       } catch (const std::exception& e) {
                           media.Fail(e);
                       }
                       PShape ph = slide.FindShape(L"PhotoImage");
                       if (!ph)
                           log.LogProcessError("Template, " + SlideText::U8(name) +
                                               ", does not have the \"PhotoImage\" shape.");
                       else
                           try {
                               AddPhotoToSlide(log, slide, ph, i, false);
                           } catch (const std::exception& e) {
                               media.Fail(e);
                           }
                   });
    return true;
}

// Puts the video in place of its placeholder. Tags and box are read first and may throw to the
// caller; after that each step logs its own errors. Only the size of the placeholder's box lasts,
// as the video is then centred on the slide. If the video cannot be added, the placeholder is
// still deleted and the method ends there.
void FormItemInfoCls::AddVideoToSlide(ErrorClass& log, Deck& deck, PSlide& slide, PShape& shape, int16_t video)
{
    const std::string prefix = "FormItemInfoCls::AddVideoToSlide - ";
    const std::wstring group = GetShapeTag(shape, L"Group", L""), zorder = GetShapeTag(shape, L"ZOrder", L"");
    const Box b = shape.GetBox();
    const Box box{double(SlideText::Round32(b.left)), double(SlideText::Round32(b.top)),
                  double(SlideText::Round32(b.width)), double(SlideText::Round32(b.height))};
    const std::wstring path = SlideText::At(m_videos[size_t(video)], field::kPath);
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            SlideText::Log(log, prefix, e);
        }
    };
    PShape v;
    step([&] { v = slide.AddVideo(MediaPath(path), box); });
    step([&] { shape.Delete(); });
    if (!v)
        return;
    shape = v;
    // Centred on the deck being built; it keeps its box's size.
    step([&] {
        Box at = v.GetBox();
        // A deck 960 wide and a video 640 wide give left = (960 - 640) / 2 = 160.
        at.left = RoundHalfEven((deck.SlideWidth() - RoundHalfEven(at.width)) / 2);
        at.top = RoundHalfEven((deck.SlideHeight() - RoundHalfEven(at.height)) / 2);
        v.SetBox(at);
    });
    // Starts the video along with the animation before it, so it does not wait for a click of its
    // own.
    step([&] { v.AddMediaPlay(Shape::Start::WithPrevious); });
    step([&] { v.ZOrder(zorder.empty() ? 1 : CInt(zorder)); });
    step([&] { v.SetName(std::to_wstring(v.Id())); });
    step([&] {
        if (!group.empty())
            v.AddTag(L"Group", group);
    });
}

bool FormItemInfoCls::AddVideosToPPP(ErrorClass& log, Deck& deck, IProgressWindow& progress, int16_t)
{
    // The photo flag stays false, so a logo shape that was already filled does not get the logo as
    // well, and a removed check box shape is not logged.
    MediaSlides media{*this, log, deck, "FormItemInfoCls::AddVideoToPPP - ", L"Video"};
    AddMediaSlides(*this, media, progress, m_videos, L"Loading Videos", "Video", "Video",
                   [&](PSlide& slide, const std::wstring& name, int16_t v) {
                       PShape ph = slide.FindShape(L"Video");
                       if (!ph)
                           log.LogProcessError("Template, " + SlideText::U8(name) +
                                               ", does not have the \"VideoImage\" shape.");
                       else
                           try {
                               AddVideoToSlide(log, deck, slide, ph, v);
                           } catch (const std::exception& e) {
                               SlideText::Log(log, media.prefix, e);
                           }
                   });
    return true;
}

} // namespace parvex
