#pragma once
// What the generator's sequence asks of the presentation program: open, join, name,
// save and show presentations, and the builder's five slide operations. Every call may
// throw (VbError or another exception); the sequence decides what a failure means.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvex {

class ErrorClass;
class FormItemInfoCls;
class IProgressWindow;

// A template the presentation program refuses (not a deck, damaged, over the limits).
class TemplateRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IPresentationEngine {
public:
    virtual ~IPresentationEngine() = default;
    virtual std::wstring Version() = 0;
    // Full paths of the presentations open now, as folder + separator + name.
    virtual std::vector<std::wstring> OpenPresentations() = 0;
    virtual void CloseWithoutSaving(const std::wstring& fullPath) = 0;
    virtual void Quit() = 0;
    // Opens the base template untitled, without a window: the presentation being built.
    virtual void OpenBase(const std::wstring& path) = 0;
    virtual void InsertFromFile(const std::wstring& path, int32_t index, int32_t first, int32_t last) = 0;
    virtual int32_t SlideCount() = 0;
    // Names the last slide; false when the name is taken. Throws when there is no last slide.
    virtual bool NameLastSlide(const std::wstring& name) = 0;
    virtual void SaveAs(const std::wstring& path, int32_t format) = 0;
    virtual void Close() = 0;
    // Visible, reopened from path with a window, maximised, activated, then let go.
    virtual void ShowSaved(const std::wstring& path) = 0;

    // The builder's slide operations.
    virtual void UpdateSlideInfo(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                                 int16_t position) = 0;
    virtual void FinishDuplicates(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress) = 0;
    virtual void FinishPresentation(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress) = 0;
    virtual void AddPhotosToPPP(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                                int16_t formItemCount) = 0;
    virtual void AddVideosToPPP(ErrorClass& log, FormItemInfoCls& builder, IProgressWindow& progress,
                                int16_t formItemCount) = 0;
};

// Makes the engine; throws when the presentation program cannot be started.
using PresentationEngineFactory = std::function<std::unique_ptr<IPresentationEngine>()>;

// The factory the program's start-up installs; none by default.
void InstallPresentationEngine(PresentationEngineFactory factory);
const PresentationEngineFactory& InstalledPresentationEngine();

} // namespace parvex
