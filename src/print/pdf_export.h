#pragma once
// CPDFExport: the PDF engine of print jobs, on cairo's PDF surface. The job drives it in
// a fixed order: InitializeEx, BeginDoc, then per page StartPageEx, its outline entries,
// DC (drawing on it) and EndPage, then EndDoc, and Finalize in every case.
//
// The document is written to a working file beside the target and renamed to the target
// by EndDoc; a failed or abandoned document leaves neither file behind.
#include <memory>
#include <string>
#include <string_view>

class CDC;

class CPDFExport {
public:
    // Binding results.
    static constexpr int kUsable = 0;
    static constexpr int kNotLoadable = 1;  // cairo was built without PDF output
    static constexpr int kNotUsable = 2;    // cairo lacks outlines or tags

    CPDFExport();
    ~CPDFExport();
    CPDFExport(const CPDFExport&) = delete;
    CPDFExport& operator=(const CPDFExport&) = delete;

    int GetBindResult() const { return m_bindResult; }
    bool IsLoaded() const { return m_loaded; }

    // Opens the engine for one document; false when the engine is not usable.
    bool InitializeEx(std::wstring_view creator);
    // Starts the document for the target path; false with a reason in GetErrorText.
    bool BeginDoc(const std::wstring& path);
    // Starts a page of that size in points (truncated, within 1..14400).
    bool StartPageEx(int widthPoints, int heightPoints);
    // An outline entry for the current page: step 1 one level deeper, 0 the same level,
    // -1 (no text) one level up.
    bool Outline(int levelStep, std::wstring_view text);
    // The page's device context (MM_HIMETRIC); null outside a page.
    CDC* DC();
    int GetDpi() const { return m_dpi; }
    bool EndPage();
    // Writes the document and puts it in place of the target; false with a reason.
    bool EndDoc(int pages);
    // Closes the engine; a document not ended is discarded.
    void Finalize();

    const std::wstring& GetErrorText() const { return m_error; }

    // Whether the cairo in use can write PDF documents with outlines and links.
    static int Bind();

private:
    void Discard();

    int m_bindResult = kNotLoadable;
    bool m_loaded = false;
    bool m_engine = false;
    bool m_inPage = false;
    int m_pagesStarted = 0;
    int m_dpi = 600;
    std::wstring m_creator;
    std::string m_target;
    std::string m_working;
    std::unique_ptr<CDC> m_dc;
    std::wstring m_error;
};
