/*
 * Implements the presentation interface on a single in-memory deck. OpenBase loads the deck,
 * InsertFromFile adds template slides to it, and the update and finishing calls pass it to the
 * builder, which does the actual filling. SaveAs writes the result and ShowSaved opens the written
 * file. Failures of the deck arrive as text and are turned into exceptions here, with
 * TemplateRefused kept for templates that could not be read or inserted.
 */
#include "parvex/builder/pptx_engine.h"

#include "parvex/builder/form_item_info.h"
#include "parvex/builder/slide_util.h"
#include "parvex/driver/progress.h"
#include "parvex/driver/vb.h"
#include "platform/ooxml/presentation/presentation.h"

#include <filesystem>

#include "core/desktop_open.h"
#include "core/fs_path.h"

namespace parvex {

namespace {

// "\" is taken as a separator, as in every path the generator is given.
std::filesystem::path P(const std::wstring& s) { return FileUtil::ToFsPath(s); }

class PptxEngine : public IPresentationEngine {
public:
    std::wstring Version() override { return ooxml::pptx::Presentation::Version(); }
    // There is no separate program running, so there are no foreign presentations to list, and
    // closing or quitting has nothing to do.
    std::vector<std::wstring> OpenPresentations() override { return {}; }
    void CloseWithoutSaving(const std::wstring&) override {}
    void Quit() override {}
    void OpenBase(const std::wstring& path) override
    {
        std::string error;
        if (!m_deck.Open(P(path), &error))
            throw TemplateRefused("The template " + SlideText::U8(path) + " was refused: " + error);
    }
    void InsertFromFile(const std::wstring& path, int32_t index, int32_t first, int32_t last) override
    {
        std::string error;
        // Checked first so that a missing base deck is reported as such and not as a refused
        // template.
        if (!m_deck.IsOpen())
            throw VbError(-2147188160, "Presentations", "No presentation is open.");
        if (!m_deck.InsertFromFile(P(path), index, first, last, &error))
            throw TemplateRefused("The template " + SlideText::U8(path) + " was refused: " + error);
    }
    int32_t SlideCount() override { return m_deck.SlideCount(); }
    bool NameLastSlide(const std::wstring& name) override
    {
        // Slides count from 1, so SlideCount() is also the index of the last slide; with an empty
        // deck that index would be 0.
        if (m_deck.SlideCount() == 0)
            throw VbError(-2147188160, "Slides", "Slides (unknown member) : Integer out of range.");
        return m_deck.SlideAt(m_deck.SlideCount()).SetName(name);
    }
    void SaveAs(const std::wstring& path, int32_t) override
    {
        std::string error;
        if (!m_deck.SaveAs(P(path), &error))
            throw VbError(-2147467259, "Presentation", "Presentation.SaveAs : " + error);
    }
    void Close() override {}
    void ShowSaved(const std::wstring& path) override
    {
        // A headless run has no desktop to show the file on, and this is not treated as an error.
        if (RunHeadless())
            return;
        // Let go: the viewer is started without a shell and not waited for.
        if (!OpenWithDesktop(FileUtil::NormalizePath(path)))
            throw VbError(-2147467259, "Parvex", "The presentation could not be shown.");
    }
    void UpdateSlideInfo(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                         int16_t position) override
    {
        // An empty deck is passed over silently here, whereas NameLastSlide throws for it. The
        // builder receives the last slide, which is the one to bind.
        if (m_deck.SlideCount() == 0)
            return;
        builder.UpdateSlideInfo(log, m_deck, m_deck.SlideAt(m_deck.SlideCount()), progress, position);
    }
    void FinishDuplicates(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress) override
    {
        builder.FinishDuplicates(log, m_deck, progress);
    }
    void FinishPresentation(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress) override
    {
        builder.FinishPresentation(log, m_deck, progress);
    }
    void AddPhotosToPPP(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                        int16_t formItemCount) override
    {
        builder.AddPhotosToPPP(log, m_deck, progress, formItemCount);
    }
    void AddVideosToPPP(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                        int16_t formItemCount) override
    {
        builder.AddVideosToPPP(log, m_deck, progress, formItemCount);
    }

private:
    // Shared by all the calls above, so their order matters: slides are inserted, filled and
    // finished in the same deck before it is saved.
    ooxml::pptx::Presentation m_deck;
};

} // namespace

// The caller owns the engine, and each engine starts with its own deck.
std::unique_ptr<IPresentationEngine> MakePptxEngine() { return std::make_unique<PptxEngine>(); }

} // namespace parvex
