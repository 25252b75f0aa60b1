#pragma once
// What diagram view and evidence-link items need of the layers above the model: the
// rasterizer client, a tick clock, the form-entry window's image-cache timer and the
// PDF page a drawing context writes. The application installs a host at start-up;
// without one no request is sent and the clock stands still.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBitmap;
class SDC;

// Answers of the rasterizer client.
namespace RasterizeCode {
inline constexpr int Ok = 0;
inline constexpr int NotJsonObject = 9;
inline constexpr int EmptyId = 10;
inline constexpr int NotReady = 21;
} // namespace RasterizeCode

class kDiagramViewHost {
public:
    virtual ~kDiagramViewHost() = default;
    // A new request id (a UUID as text); empty when none can be made.
    virtual std::string NewRequestId() = 0;
    // Sends one request and returns at once: 0 sent, 9 not a JSON object, 10 empty id.
    virtual int RequestRasterize(const std::string& id, const std::string& svg, const std::string& request) = 0;
    // 0 with the image bytes and the reply JSON; 21 while not ready; else an error.
    virtual int GetImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply,
                         std::string& error) = 0;
    // Blocks until the answer or the time-out, calling progress while it waits.
    virtual int WaitForImage(const std::string& id, std::vector<uint8_t>& bytes, std::string& reply,
                             std::string& error, const std::function<void()>& progress, int timeoutMs) = 0;
    // Milliseconds of a free-running 32-bit clock (wraps).
    virtual uint32_t TickCount() = 0;
    // The unit of measure of the editor ("feet", "meters", ...).
    virtual std::string EditorUnitType() { return "feet"; }
    // The document a drawing context draws (its CDossekDoc as the model sees it).
    virtual class kDocumentServices* DocumentOf(const SDC& dc)
    {
        (void)dc;
        return nullptr;
    }
    // A request went out from an item painted on dc: the window starts its poll timer.
    virtual void ImageRequested(SDC& dc) { (void)dc; }
    // A marquee progress window with the text (a string id) that appears once delayMs
    // have passed, while an offscreen render is awaited; the callback keeps it animated.
    // EndProgress closes it. Without a window layer nothing shows.
    virtual std::function<void()> BeginProgress(uint32_t textId, uint32_t delayMs)
    {
        (void)textId, (void)delayMs;
        return {};
    }
    virtual void EndProgress() {}
};

// Installs the host (null: none); returns the previous one.
kDiagramViewHost* SetDiagramViewHost(kDiagramViewHost* host);
kDiagramViewHost* DiagramViewHost();

// The PDF page a drawing context writes: SDC::m_pdfTarget of a PDF context points to
// one. Coordinates are points from the page's top left corner.
class kFormPdfTarget {
public:
    virtual ~kFormPdfTarget() = default;
    virtual void DrawBitmap(const CBitmap& bitmap, int x, int y, int width, int height) = 0;
    // A link to a named destination inside the document.
    virtual void AddLink(int x, int y, int width, int height, const std::wstring& destination) = 0;
};
kFormPdfTarget* FormPdfTargetOf(const SDC& dc);
// The place (left, top, width, height in page points) of an item's world rectangle on
// the PDF page a drawing context writes, as diagram views place their pictures: a form
// laid out down from the origin takes its points straight from the world (1/2540 inch
// a unit, y flipped); a rectangle above the origin goes through the page's mapping.
void FormPdfPlacement(SDC& dc, const struct WorldRect& rect, int64_t& x, int64_t& y, int64_t& width,
                      int64_t& height);

// A PDF target over a cairo PDF context (CDC::CreatePdfDC) drawn at dpi device pixels
// per inch. Link destinations are named destinations of the same document; a name
// other than letters, digits and "-_.:{}" makes no link.
class kCairoPdfTarget : public kFormPdfTarget {
public:
    kCairoPdfTarget(struct _cairo* cr, int dpi) : m_cr(cr), m_dpi(dpi) {}
    void DrawBitmap(const CBitmap& bitmap, int x, int y, int width, int height) override;
    void AddLink(int x, int y, int width, int height, const std::wstring& destination) override;
    // Marks a named destination at a point (tests and the page writer).
    void AddDestination(const std::wstring& name, int x, int y);
    static bool IsSafeDestination(const std::wstring& name);

private:
    double ToDevice(int points) const { return double(points) * m_dpi / 72.0; }
    struct _cairo* m_cr;
    int m_dpi;
};

// The viewBox of an SVG text as svgDiagramView::ParseViewBox reads it (x, y, width,
// height); true when width and height are positive.
bool ParseSvgViewBox(const std::wstring& svg, double box[4]);
