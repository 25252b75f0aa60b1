#pragma once
// fiEvidLink: a form item that shows one image of the case and names the attachment
// that holds it: a custom image attached under the item's tag, an attachment of the
// formset master, or the case attachment whose GUID the item holds. Attachments are
// linked by drop ("LINKEV"), unlinked by "Remove" or Delete, and follow attachment
// broadcasts. On screen the item keeps a scaled copy of the linked scene.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "forms/form_item.h"
#include "platform/cmd/msg_target.h"

class CISImageEx;
class kWrkBk;

namespace EvidProp {
inline constexpr uint16_t File = 8;
inline constexpr uint16_t SceneType = 82;
inline constexpr uint16_t MasterAttachment = 95;
inline constexpr uint16_t CustomImageTag = 1701;
inline constexpr uint16_t DefaultImage = 1702;
inline constexpr uint16_t FormsetCustomImageTag = 36165;
} // namespace EvidProp

// The export options (an XML text) of the output run in progress on this thread, for as
// long as the scope lives; scopes nest.
class kEvidLinkExportScope {
public:
    explicit kEvidLinkExportScope(std::wstring options);
    ~kEvidLinkExportScope();
    kEvidLinkExportScope(const kEvidLinkExportScope&) = delete;
    kEvidLinkExportScope& operator=(const kEvidLinkExportScope&) = delete;
    // The options of the innermost scope; empty outside any.
    static const std::wstring& Current();

private:
    std::wstring m_previous;
};

// What evidence-link items ask of the case document and the main frame; installed by
// the application, defaults answer "nothing there".
class kEvidLinkHost {
public:
    virtual ~kEvidLinkHost() = default;
    // The attachment workbooks of the case, in order.
    virtual std::vector<kWrkBk*> Attachments(kFormDocument* document)
    {
        (void)document;
        return {};
    }
    // Adds a file as an attachment (or as a custom image); its GUID, empty on failure.
    virtual std::wstring AddAttachment(kFormDocument* document, const std::wstring& path)
    {
        (void)document, (void)path;
        return {};
    }
    virtual std::wstring AddCustomImage(kFormDocument* document, const std::wstring& path)
    {
        (void)document, (void)path;
        return {};
    }
    virtual bool RemoveAttachment(kFormDocument* document, const std::wstring& guid)
    {
        (void)document, (void)guid;
        return false;
    }
    // The formset master's attachments (property 95 names one of them).
    virtual std::vector<kWrkBk*> MasterAttachments(kFormDocument* document)
    {
        (void)document;
        return {};
    }
    // The application's formset folder text (with its trailing separator).
    virtual std::wstring FormsetFolder() { return {}; }
    // The frame window that contains an event's window (message 1763 goes there).
    virtual WinHandle FrameOf(kToolContext* window)
    {
        (void)window;
        return {};
    }
    // The formset file name of the document (conversion settings of the export).
    virtual std::wstring FormsetFileName(kFormDocument* document)
    {
        (void)document;
        return {};
    }
    // The export options of the output run in progress (an XML text, possibly empty).
    virtual std::wstring ExportOptions() { return kEvidLinkExportScope::Current(); }
    // Lifetime in seconds stamped into the names of the exported image files.
    virtual int64_t ExportTempLifetime() { return 172800; }
    // The case document a drawing context draws.
    virtual kFormDocument* DocumentOf(const SDC& dc)
    {
        (void)dc;
        return nullptr;
    }
    // The document was opened read-only.
    virtual bool IsReadOnly(kFormDocument* document)
    {
        (void)document;
        return false;
    }
    // The picture shape's annotated image (the image with the scene's drawing on it)
    // into out, fitted into limit pixels when limit is not empty.
    virtual bool CreateAnnotatedImage(kFormDocument* document, kDrawing& scene, kShape& picture, SIZE limit,
                                      CISImageEx& out, std::wstring& error)
    {
        (void)document, (void)scene, (void)picture, (void)limit, (void)out, (void)error;
        return false;
    }
    // Makes the picture shape's pixels present (read from the case when needed); their
    // size into size. False when they cannot be had.
    virtual bool LoadPicturePixels(kFormDocument* document, kShape& picture, SIZE& size)
    {
        (void)document, (void)picture, (void)size;
        return false;
    }
    // Releases the picture shape's decoded pixels (and bytes the case holds).
    virtual void ReleasePicturePixels(kShape& picture) { (void)picture; }
};
kEvidLinkHost* SetEvidLinkHost(kEvidLinkHost* host);
kEvidLinkHost& EvidLinkHost();

// The payload of message 1763: the GUID of the attachment to open, owned by the message.
using OpenAttachmentPayload = ValuePayload<std::wstring>;
inline constexpr UINT kMsgOpenAttachment = 1763;

class fiEvidLink : public formItem {
    DECLARE_SERIAL(fiEvidLink)
public:
    static constexpr uint8_t kSchema = 1;

    fiEvidLink();
    fiEvidLink(const WorldRect& rect, const std::wstring& name);
    explicit fiEvidLink(const kCfWrap& source) : formItem(source) {}
    ~fiEvidLink() override;

    void Serialize(CArchive& ar) override;
    void XmlExchange(XmlCursor& xml, void* context, bool storing) override;
    void StoreImplicitXml(XmlCursor& xml, const kParentResources* context, uint32_t options) override;
    void LoadImplicitXml(XmlCursor& xml, const kParentResources* context) override;
    void Exec_ContextCommand(event_OLEDrag& event, kCmdMachine& machine) override;
    void Ntfy_event(event_cmd& event, kCmdMachine& machine) override;
    void Ntfy_mouse(event_mouse& event, kCmdMachine& machine) override;
    void Ntfy_keyboard(event_keyboard& event, kCmdMachine& machine) override;
    void Offset(int32_t dx, int32_t dy) override;
    void Draw(SDC& dc) override;
    void ReleaseTransient() override;
    void Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record) override;
    void SaveFormsetValues() override;
    void GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const override;
    bool Qry_CommandEnabled(int32_t command, std::wstring* text = nullptr) const override;
    kShape* Clone() const override;
    int GetTypeNameId() const override { return 5104; }
    int GetContextMenuId(kEvent*, kCmdMachine*) override { return 2574; }
    std::wstring GetTypeName() const override { return LoadResString(5104); }
    void Qry_EditableProperties(const std::wstring& category, std::vector<uint16_t>& ids,
                                std::vector<std::pair<uint32_t, uint32_t>>& flags) const override;
    void WriteXmlValue(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const kParentResources* context,
                       kXmlErrorMap* errors) override;
    std::unique_ptr<feItem> CreateEntryEditor(kDrawing& form, uint32_t layerId) override;
    bool IsValueEmpty() const override;
    void RecalcDependents(const kParentResources& resources) override;
    void RememberValue(int kind, const std::wstring& section, const std::wstring& key,
                       const kParentResources* context) override;

    // Whether the point lies in the item's rectangle ("LINKEV" drops).
    formItem* Qry_AcceptsContextCommand(const std::wstring& word, const SPoint& point);
    bool Qry_AcceptsCommand(event_OLEDrag* event, int tolerance) override;
    // The drop feedback of "LINKEV": the rectangle drawn 4.5 pixels wide.
    kShape* CreateDropFeedback(event_OLEDrag& event) override;
    void BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const override;
    // Unlinks with one undoable step (Remove and Delete).
    void Unlink(kCmdMachine& machine, const kParentResources* resources);
    // The field's value writer (XML export of the linked image and its metadata).
    void StoreDataToXml(XmlCursor& xml, kFormDocument* document, kDrawing* drawing, const std::wstring& context,
                        kXmlErrorMap* errors);

    // The scene the item shows; its caption (ShowSrcName) when asked.
    kDrawing* FindLinkedScene(kFormDocument* document, std::wstring* caption) const;
    // An image scene's first picture with its drawing, fitted into size pixels, into
    // image (cleared first); false for any other scene or when the picture fails.
    bool RenderLinkedImage(kFormDocument* document, kDrawing& scene, SIZE size, CISImageEx& image,
                           std::wstring& error);
    const kDrawing* GetPreview() const { return m_preview.get(); }
    void DropPreview();

private:
    void LinkTo(const std::wstring& guid, const std::wstring& description, kCmdMachine& machine);
    void FireChange(const kParentResources& resources);
    void DrawPreview(SDC& dc, kDrawing& scene, const WorldRect& area);

    std::unique_ptr<kDrawing> m_preview;
    int32_t m_previewStamp = 0;
};

// The case attachment whose Name is "*" + tag in lower case (case-sensitive match).
kWrkBk* FindCustomImageAttachment(const std::vector<kWrkBk*>& attachments, const std::wstring& tag);
