// Continuation slides: text carried onto copies or continuation templates, tables split.
#include "parvex/builder/form_item_info.h"
#include "parvex/builder/slide_util.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "platform/ooxml/presentation/presentation.h"

#include <algorithm>
#include <filesystem>

namespace parvex {

using namespace ooxml::pptx;

namespace {

// Ends the recursion when the target shape of a continuation template itself names a template to
// move to. A call whose depth has reached 16 logs the fact and leaves its text where it is.
constexpr int kMaxContinuationDepth = 16;

// Text made only of blanks comes back empty: the first erase then gets npos as its count and
// clears the string, and npos from the second search is turned into 0.
std::wstring Trim(std::wstring s)
{
    const wchar_t* blanks = L" \t\r\n\v";
    s.erase(0, s.find_first_not_of(blanks));
    const size_t end = s.find_last_not_of(blanks);
    s.erase(end == std::wstring::npos ? 0 : end + 1);
    return s;
}

// Height the text needs inside its box.
double Needed(const TextFrame& f) { return f.BoundHeight() + f.MarginTop() + f.MarginBottom(); }

} // namespace

// Chooses one of three ways for a shape. A table goes to SplitTable. Text too high for its box
// moves whole to the template named by OverFlowTo, where this method runs again on the target
// shape. Otherwise the box keeps the lines that fit and the rest goes on, slide after slide, to a
// ContOverFlow template or to a duplicate. Shape is also an output: after the rounds it refers to
// the last shape that took text, not the one passed in.
void FormItemInfoCls::FixOverFlow(ErrorClass& log, Deck& deck, PSlide slide, PShape& shape, IProgressWindow& progress,
                                  int16_t lowestTop, int16_t lowestHeight, bool firstCall, int16_t returnSlide,
                                  int depth)
{
    // While this is false, errors inside step leave the method; once true they are logged and only
    // the rest of that step is lost. It is never set back, so the switch holds for all later
    // steps.
    bool handling = false;
    auto step = [&](auto&& f) {
        if (!handling)
            return f();
        try {
            f();
        } catch (const std::exception& e) {
            SlideText::Log(log, "FormItemInfoCls::FixOverFlow ", e);
        }
    };
    // The slide being continued is the shape's own; nested calls pass the first slide on
    // for its SlideID.
    const PSlide own = shape.GetSlide();
    // Position of the slide now being filled. It goes up by one with each continuation, and the
    // code expects the next slide directly after it.
    Int16 current = own ? own.Index() : slide.Index();
    // These tags are read once from the starting shape and steer every round, whatever tags the
    // shapes on later slides carry.
    const std::wstring contOverFlow = GetShapeTag(shape, L"ContOverFlow", L"");
    const std::wstring overFlowTo = GetShapeTag(shape, L"OverFlowTo", L"");
    const std::wstring overFlowTitle = GetShapeTag(shape, L"OverFlowTitle", L"");
    const std::wstring overFlowShape = GetShapeTag(shape, L"OverFlowShape", L"");
    const std::wstring slideId = GetSlideTag(slide, L"SlideID", L"");
    const std::wstring shapeName = shape.Name();

    // The two parts are separate steps, so with handling on a missing Return shape is logged and
    // the title is still filled. The renaming to SkipMe keeps a later search for Return or
    // OverflowTitle from finding a shape already handled.
    auto dressTemplateSlide = [&] {
        PSlide last = deck.SlideAt(deck.SlideCount());
        step([&] {
            PShape ret = last.FindShape(L"Return");
            if (!ret)
                Raise(vberr::kSubscript);
            ret.SetSubAddress(Str(returnSlide));
            if (!slideId.empty())
                ret.Frame().SetText(LangText(L"406", L"Return to ") + slideId + L" Slide");
            ret.SetName(L"SkipMe");
        });
        step([&] {
            PShape title = last.FindShape(L"OverflowTitle");
            if (!title)
                Raise(vberr::kSubscript);
            if (!overFlowTitle.empty())
                title.Frame().SetText(overFlowTitle);
            title.SetName(L"SkipMe");
        });
    };
    auto insertTemplate = [&](const std::wstring& name) {
        const std::wstring file = TemplateFile(name);
        std::string error;
        if (file.empty())
            throw VbError(53, "Parvex", "File not found: " + SlideText::U8(m_templatePath + L"/" + name));
        if (!deck.InsertFromFile(std::filesystem::path(SlideText::U8(file)), current, 1, -1, &error))
            throw VbError(-2147467259, "Presentations", "The template could not be inserted: " + error);
    };
    auto markContinuation = [&](PSlide s) {
        s.AddTag(L"Duplicate", L"Duplicate");
        s.AddTag(L"CheckOverFlow", L"No");
        s.AddTag(L"Page", L"1");
    };

    if (shape.Type() == shapetype::kTable) {
        const Box b = shape.GetBox();
        // The lowest top and height are whole points; the table's top is not rounded.
        double limit = 0;
        // Example: lowestTop 400, lowestHeight 20 and a table top of 100 give 380 - 100 = 280
        // points of room. When the table's top equals lowestTop, or the difference is not
        // positive, the room runs down to the slide's bottom edge: 540 - 100 = 440 on a slide 540
        // high.
        const double diff = double(Int16(int(lowestTop) - lowestHeight)) - b.top;
        if (double(lowestTop) != b.top && diff > 0)
            limit = diff;
        else
            limit = deck.SlideHeight() - b.top;
        SplitTable(log, deck, slide, shape, SlideText::Round32(limit));
        return;
    }
    if (!shape.HasTextFrame())
        return;
    TextFrame frame = shape.Frame();
    const std::wstring whole = frame.Text();
    if (whole.empty())
        return;

    double boxHeight = shape.GetBox().height;
    double textHeight = Needed(frame);
    // A shape whose text moved to another template shows its message and is not marked.
    bool markFitted = true;
    if (double(float(boxHeight)) >= textHeight) {
        // Fits: the box height is taken in single precision, so a box sized to its
        // text is not failed by rounding.
    } else if (!overFlowTo.empty()) {
        // 2. The whole text goes onto the slides of another template.
        if (depth >= kMaxContinuationDepth) {
            // This return comes before the closing steps, so the shape gets no Skip tag and the
            // ContTo marker is not touched.
            log.LogProcessError("FormItemInfoCls::FixOverFlow - continuations nested deeper than " +
                                std::to_string(kMaxContinuationDepth) + "; the text stays clipped.");
            return;
        }
        deck.SlideAt(current).DeleteTag(L"SlideNum");
        // The message replaces the text here, so from now on the full text exists only in whole,
        // which fills the target further down.
        frame.SetText(GetShapeTag(shape, L"OverFlowMsg", L""));
        frame.SetBold(true);
        frame.SetFontColor(0xFF0000);
        insertTemplate(overFlowTo);
        shape.SetSubAddress(Str(deck.SlideCount()));
        handling = true;
        markFitted = false;
        dressTemplateSlide();
        PSlide next = deck.SlideAt(current + 1);
        step([&] {
            markContinuation(next);
            AddDuplicates(1);
        });
        step([&] {
            PShape target = next.FindShape(overFlowShape.empty() ? shapeName : overFlowShape);
            if (!target)
                Raise(vberr::kSubscript);
            target.Frame().SetText(whole);
            // The target's own slide supplies the position in the nested call, while slide still
            // supplies the SlideID. The target's own tags decide whether its text is split or
            // moved on again.
            FixOverFlow(log, deck, slide, target, progress, 0, 0, false, 0, depth + 1);
        });
    } else {
        // 3. Lines that do not fit move on, round by round.
        PShape measured = shape;
        PSlide measuredSlide = slide;
        while (textHeight > boxHeight) {
            std::wstring caption = LangText(L"301", L"Fixing Overflow...");
            progress.SetCaption(caption);
            TextFrame f = measured.Frame();
            const std::wstring roundText = f.Text();
            // Keep the lines that fit.
            const auto lines = f.Lines();
            const double insets = f.MarginTop() + f.MarginBottom();
            size_t kept = 0;
            double used = insets;
            // Example: with insets of 8, a box of 100 and lines of 20, four lines give 88 and a
            // fifth would give 108, so kept is 4.
            while (kept < lines.size() && used + lines[kept].height <= boxHeight) {
                used += lines[kept].height;
                ++kept;
            }
            if (kept == 0) {
                // A box lower than one line: the text stays, clipped.
                log.LogProcessError("FormItemInfoCls::FixOverFlow - the box (" + SlideText::U8(measured.Name()) +
                                    ") holds no line; the text stays clipped.");
                break;
            }
            f.Truncate(lines[kept - 1].start + lines[kept - 1].length);
            // The sum of line heights is only an estimate. The shortened text is measured again
            // and loses further lines until it fits or one line is left.
            while (Needed(f) > boxHeight && kept > 1) {
                --kept;
                f.Truncate(f.Lines()[kept - 1].start + f.Lines()[kept - 1].length);
            }
            const std::wstring keptText = f.Text();
            // The kept text is a prefix of the round's text, so its length marks where the rest
            // begins. Trimming stops the next slide from opening with the line break or blanks at
            // the cut; if nothing else was left, no slide is added.
            const std::wstring rest = Trim(roundText.size() > keptText.size() ? roundText.substr(keptText.size()) : L"");
            if (rest.empty()) {
                textHeight = Needed(f);
                current = Int16(current + 1);
                break;
            }
            PShape next;
            if (contOverFlow.empty()) {
                AddDuplicates(1);
                // Duplicated after the cut, so the copy's box starts with the kept lines and is
                // overwritten with the rest below.
                PSlide copy = deck.SlideAt(current).Duplicate();
                if (!firstCall) {
                    copy.AddTag(L"Duplicate", L"Duplicate");
                    copy.AddTag(L"CheckOverFlow", L"No");
                    // A copy without a Page value gets 1; one that carries 3 gets 4. The old tag
                    // is removed before the new one is added.
                    const std::wstring page = GetSlideTag(copy, L"Page", L"");
                    copy.DeleteTag(L"Page");
                    copy.AddTag(L"Page", page.empty() ? L"1" : Str(Int16(int(CInt(page)) + 1)));
                }
                // Tagged only after the slide was duplicated, so the shape on the copy does not
                // start out with Skip.
                measured.AddTag(L"Skip", L"Skip");
                next = copy.FindShape(overFlowShape.empty() ? shapeName : overFlowShape);
                measuredSlide = copy;
            } else {
                // Each round keeps at least a line here, so the rounds end without a limit.
                measured.AddTag(L"Skip", L"Skip");
                handling = true;
                // The marker of the slide that is last now links to the continuation,
                // which may come after it.
                PShape cont;
                step([&] {
                    // Looked up before the template goes in, because the insertion can change
                    // which slide is last. The link is set afterwards, when the slide count
                    // includes the new slide.
                    cont = deck.SlideAt(deck.SlideCount()).FindShape(L"ContTo");
                    if (!cont)
                        Raise(vberr::kSubscript);
                    cont.Frame().SetFontColor(0xFF0000);
                });
                // A template that cannot be inserted ends the rounds (logged); the rest is dropped.
                bool inserted = false;
                step([&] {
                    insertTemplate(contOverFlow);
                    inserted = true;
                });
                if (!inserted)
                    break;
                step([&] {
                    if (!cont)
                        Raise(vberr::kSubscript);
                    cont.SetSubAddress(Str(deck.SlideCount()));
                });
                AddDuplicates(1);
                PSlide after = deck.SlideAt(current + 1);
                markContinuation(after);
                dressTemplateSlide();
                next = after.FindShape(overFlowShape.empty() ? shapeName : overFlowShape);
                if (!next)
                    next = after.FindShape(L"Overflow");
                measuredSlide = after;
                if (!next) {
                    // Nothing there takes the rest: logged, and the rounds end.
                    step([] { Raise(vberr::kSubscript); });
                    break;
                }
            }
            if (!next)
                Raise(vberr::kSubscript);
            // The next box can have another height, above all on a template, so both sides of the
            // loop condition are measured afresh.
            boxHeight = next.GetBox().height;
            next.Frame().SetText(rest);
            measured = next;
            textHeight = Needed(next.Frame());
            current = Int16(current + 1);
        }
        // The closing steps and the caller now work on the last shape filled. Earlier shapes got
        // their Skip tag during the rounds.
        shape = measured;
    }
    // 5-6.
    handling = true;
    if (markFitted)
        step([&] { shape.AddTag(L"Skip", L"Skip"); });
    // No continuation follows the last slide, so its ContTo marker is removed. This also runs for
    // text that fitted from the start; a missing marker is only logged.
    step([&] {
        PShape cont = deck.SlideAt(deck.SlideCount()).FindShape(L"ContTo");
        if (!cont)
            Raise(vberr::kSubscript);
        cont.Delete();
    });
}

// Splits a table at the limit, in points: the last slide is duplicated, the original loses its
// lower rows and the copy its upper ones, and a row crossing the limit may be divided by lines. A
// copy still too high is split again with the same limit. The recursion works because each copy's
// slide is then the last one. The result is 0 on every path.
int16_t FormItemInfoCls::SplitTable(ErrorClass& log, Deck& deck, PSlide, PShape& table, int32_t limit)
{
    // 1.
    const double height = table.GetBox().height;
    if (height <= limit)
        return 0;
    // 2.
    const int first = SlideText::Eq(GetShapeTag(table, L"HasHeader", L""), L"FALSE") ? 1 : 2;
    // 4.
    double sum = 0;
    int split = 0;
    double excess = 0;
    for (int r = 1; r <= table.Rows(); ++r) {
        // Half a point is added per row. With a limit of 100 and rows of 40 the sums are 40.5, 81
        // and 121.5, so split is 3 and excess 21.5.
        sum += table.RowHeight(r) + 0.5;
        if (sum > limit) {
            split = r;
            excess = sum - limit;
            break;
        }
    }
    if (split == 0)
        return 0;
    // 5.
    AddDuplicates(1);
    const std::wstring name = table.Name();
    PSlide copySlide = deck.SlideAt(deck.SlideCount()).Duplicate();
    PShape c = copySlide.FindShape(name);
    if (!c)
        Raise(vberr::kSubscript);
    // True while the copy has no emptied row ready for moved lines. Each place that empties a row
    // clears it, so step 10 does not add a second one.
    bool fresh = true;
    auto emptyRow = [&](PShape& t, int row) {
        for (int col = 1; col <= t.Columns(); ++col)
            t.CellAt(row, col).Text().SetText(L"");
    };
    // 6.
    if (table.Rows() == first) {
        emptyRow(c, first);
        fresh = false;
    }
    // 7.
    int h = split - 1, m = 0;
    const double splitHeight = table.RowHeight(split);
    if (splitHeight > excess) {
        int mostLines = 0;
        double firstLine = 0;
        bool any = false;
        for (int col = 1; col <= table.Columns(); ++col) {
            auto f = table.CellAt(split, col).Text();
            if (f.Text().empty())
                continue;
            const auto lines = f.Lines();
            if (!any) {
                firstLine = lines.empty() ? 0 : lines[0].height;
                any = true;
            }
            mostLines = std::max(mostLines, int(lines.size()));
        }
        if (any && excess >= firstLine && firstLine > 0) {
            // Example: excess 21.5 with lines of 12 gives 1.79, rounded to 2. If the fullest cell
            // has three lines, row h stays with one and two move; if it has only two, nothing
            // would stay, so the whole row moves.
            m = std::min(int(RoundHalfEven(excess / firstLine)), mostLines);
            if (m == mostLines || m <= 0) {
                h = split - 1;
                m = 0;
            } else {
                h = split;
            }
        }
    }
    // Not even the first row fits. The original still keeps its rows up to the first data row, so
    // that it is not emptied and the copy can get shorter.
    if (h == 0) {
        h = first;
        m = 0;
    }
    // 8.
    if (table.Rows() != first && h == table.Rows()) {
        // Here the last row is the one being divided. The copy keeps it, emptied, to take the
        // moved lines.
        emptyRow(c, h);
        fresh = false;
    }
    // 9.
    if (first == 2) {
        const int before = c.Rows();
        for (int r = 2; r <= h; ++r)
            if (r < before && c.Rows() > 2)
                c.DeleteRow(2);
        while (table.Rows() > h && table.Rows() > 1)
            table.DeleteRow(table.Rows());
    } else {
        for (int r = 1; r <= h; ++r) {
            if (c.Rows() > 1) {
                c.DeleteRow(1);
            } else {
                emptyRow(c, 1);
                fresh = false;
            }
        }
        while (table.Rows() > h)
            table.DeleteRow(table.Rows());
    }
    // 10. The last m lines of row h move into a new first data row of the copy.
    if (m != 0) {
        if (fresh)
            c.AddRow(std::min(first, c.Rows()));
        const int target = std::min(first, c.Rows());
        for (int col = 1; col <= table.Columns() && col <= c.Columns(); ++col) {
            auto src = table.CellAt(h, col);
            auto dst = c.CellAt(target, col);
            const auto fill = src.Fill();
            dst.SetFillVisible(fill.first);
            if (fill.first)
                dst.SetFill(fill.second);
            auto f = src.Text();
            const auto lines = f.Lines();
            const int w = int(lines.size());
            // A cell with m lines or fewer stays whole in the original and its counterpart in the
            // copy gets no text. With three lines and m = 2, the cut is at the start of the second
            // line.
            if (w > m) {
                const size_t start = lines[size_t(w - m)].start;
                // The tail must be copied before the source is truncated, since it is read from
                // that same frame.
                dst.Text().ReplaceHead(dst.Text().Text().size(), f, start, f.Text().size() - start);
                f.Truncate(start);
            }
        }
    }
    // Both tables are fitted before the copy is measured, so the height tested below reflects the
    // rows and text it now has.
    table.FitTable();
    c.FitTable();
    // 11.
    c.SetName(name);
    const double copyHeight = c.GetBox().height;
    if (copyHeight > limit) {
        // A copy no lower than the table it came from would split for ever.
        if (copyHeight >= height) {
            log.LogProcessError("FormItemInfoCls::SplitTable - a row higher than the space (" +
                                std::to_string(limit) + " pt) stays cut off.");
            return 0;
        }
        SplitTable(log, deck, copySlide, c, limit);
    }
    return 0;
}

} // namespace parvex
