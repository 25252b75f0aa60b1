#pragma once
// CDossekDoc: the document of one open case, the single owner of its workbook of
// scenes, attachment workbooks, custom lists, numbered properties, edit history, file
// header, the open root storage of the saved case file and the pending docfile.
// Its archive has two forms: the plain archive (Serialize) and the "Contents" stream
// of a compound case file (ContentsArchive). Loading reads untrusted files: a damaged
// file ends in an error text naming it, never in a partly filled document.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file_browse_item.h"
#include "core/k_result.h"
#include "document/attach_storage.h"
#include "document/doc_script_host.h"
#include "document/dossek_doc_hdr.h"
#include "document/dossek_storage.h"
#include "document/edit_history.h"
#include "drawing/workbook_coll.h"
#include "platform/cmd/cmd_document.h"
#include "platform/cmd/msg_target.h"
#include "platform/storage/compound_file.h"
#include "shapes/events.h"
#include "platform/win32/win_types.h"
#include "shapes/world_rect.h"

// Numbered document properties used by the document itself.
namespace DocPropertyId {
inline constexpr uint16_t FormsetFileName = 1;
inline constexpr uint16_t DocType = 22;
inline constexpr uint16_t DocPropXml = 26;
inline constexpr uint16_t FirstSavedVersion = 23;
inline constexpr uint16_t LastSavedVersion = 24;
inline constexpr uint16_t FormsetVersion = 38;
} // namespace DocPropertyId

// Document kinds (property 22).
enum DocType : int {
    DocType_Unknown = 0,
    DocType_FormsetMaster = 1,
    DocType_SingleDrawing = 2,
    DocType_Template = 6,
    DocType_Case = 7,
    DocType_TemplateEdit = 8,
};

// Scene kinds (shape property 82 of a scene).
enum SceneType : int {
    SceneType_Form = 1,
    SceneType_Person = 2,
    SceneType_Incident = 3,
    SceneType_Circuit = 4,
    SceneType_Vehicle = 5,
    SceneType_SingleDrawing = 9,
    SceneType_Image = 10,
    SceneType_File = 11,
    SceneType_CustomImage = 12,
    SceneType_CustomList = 13,
};
// True for the scene kinds of attachment workbooks (10 to 13).
constexpr bool IsAttachmentSceneType(int t) { return t >= SceneType_Image && t <= SceneType_CustomList; }
// True for the kinds a case workbook holds (1 to 5 and 9).
constexpr bool IsCaseSceneType(int t) { return (t >= SceneType_Form && t <= SceneType_Vehicle) || t == SceneType_SingleDrawing; }

// What the case wizard asks for: one item per source, a file path optionally followed
// by "|" and a Form Group Name; rotation turns a scene taken from a drawing document.
struct CaseWizardResult {
    int pageId = 0;
    std::wstring action;  // "NewCase", "NewEmptyDiagram" or the wizard page's word
    std::vector<std::wstring> items;
    int rotation = 0;
    std::wstring serverName;
    std::wstring serverCaseId;
};

// Old -> new GUID texts posted to the main frame after a save under a new name.
using GuidMapPayload = ValuePayload<std::map<std::wstring, std::wstring>>;

class CDossekDoc;
class kResourcePath;
struct kCommitWorker;

// Replacements for the parts of a case file the open road reads; an unset entry runs
// the document's own member (AttachmentWorkbooksLoad, PreparePendingFile,
// EditHistoryLoad, the custom-list conversion of ContentsArchive).
struct DossekDocStorageHooks {
    // Reads the "Attachments" storage of the root into the attachment collection.
    std::function<bool(CDossekDoc&, IStorage& root, std::wstring& errorText)> attachmentWorkbooksLoad;
    // Reads the "EditHistory" stream of the root into the document's edit history.
    std::function<bool(CDossekDoc&, IStorage& root, std::wstring& errorText)> editHistoryLoad;
    // Makes the document's pending docfile.
    std::function<bool(CDossekDoc&, std::wstring& errorText)> preparePendingFile;
    // Reads the custom-list collection of "Contents" streams of versions 155 to 157 and
    // stores each list as a custom-list attachment.
    std::function<void(CArchive&, CDossekDoc&)> customListsToAttachments;
};
void SetDossekDocStorageHooks(DossekDocStorageHooks hooks);
const DossekDocStorageHooks& GetDossekDocStorageHooks();

class kCustomList;
class kDrawing;
class kFormDocument;
class kImage;
class XmlCursor;
class kImageConversionSettings;

class CDossekDoc : public CDocument, public kDocumentServices {
    DECLARE_DYNCREATE(CDossekDoc)
    DECLARE_MESSAGE_MAP()
public:
    // Bits of the state flags.
    static constexpr uint32_t kScriptReady = 0x00100000;
    static constexpr uint32_t kScriptRefresh = 0x00400000;

    CDossekDoc();
    // Adopts the workbook (the document deletes it).
    explicit CDossekDoc(kWrkBk* workbook);
    ~CDossekDoc() override;

    // ---- framework overrides ----
    void SetPathName(const std::wstring& path, bool addToMRU = true) override;
    bool IsModified() override { return m_bModified; }
    void SetModifiedFlag(bool modified = true) override;
    void DeleteContents() override;
    void Serialize(CArchive& ar) override;
    // Opens a file by what it holds: an SVG diagram of this system becomes a new case of
    // the workbook formset, a compound file is a saved case, anything else is read as
    // an archive. A failed open shows its message and leaves the document empty.
    virtual bool OnOpenDocument(const std::wstring& path);
    bool OnOpenSvgDocument(const std::wstring& path);
    bool OnOpenLegacyDocument(const std::wstring& path);
    bool OnOpenDocFileDocument(const std::wstring& path);
    // Gives every legacy person, incident and vehicle diagram of the workbook its SVG
    // text through the host's converter, dropping its layers; failures are logged and
    // the drawing stays legacy. Template metadata, when given, goes into the SVG's
    // /svg/metadata/template element.
    static void ConvertLegacyToSVGDrawings(kWrkBk& workbook, std::wstring templateMetadata);
    // The File Save command: nothing while the document is read-only.
    bool OnFileSave();

    // Closes the case: a template file written only for this edit session goes when a
    // legacy twin holds the template, the root storage is released, the pending
    // docfile deleted, and the host told. With AutoDelete the application ends after
    // its last case, or the case's frame closes, and the document is destroyed (the
    // object is gone on return). The other case frames get message 1902.
    virtual void OnCloseDocument();
    // The application deletes the document when it closes.
    bool AutoDelete = false;
    // Records that the program wrote path for this template edit session (the file
    // did not exist before); only such a file may be removed on close.
    void NoteSessionWrittenFile(const std::wstring& path) { m_sessionWrittenFile = path; }

    // ---- new cases ----
    // Empties the document; a bare case when the case wizard shows, else the case of
    // the default formset ([FormsetCustomSettings] DefaultFormsetName).
    virtual bool OnNewDocument();
    // One empty diagram, no attachments, and with [Save] Compound a pending docfile and
    // the first edit-history entry.
    bool CreateBareCase();
    // Fills the case from the installed formset of that file name (the last installed
    // one when none has it); "Basic Diagram.zkvt" gives a diagram-only case from the
    // [WorkbookFormsets] workbook formset.
    bool InitDossekDocWithFormset(const std::wstring& formsetFileName);
    // Fills the case from the wizard's record: workbook, formset properties, print
    // setup, first-use preparation, pending docfile and first edit-history entry.
    bool InitFromWizardRequest(const CaseWizardResult& request);
    // The workbook built from the request's items (the caller owns it; null when no
    // scene results), the first item's file name and its print setup text.
    static kWrkBk* BuildWorkbookFromRequest(const CaseWizardResult& request, std::wstring& formsetFileName,
                                            std::wstring& printSetupText);
    // Property 27 from the application's print setup, the user's setup for the formset
    // ([PrintSetup] <formset>) and the formset's orientation and paper.
    void ApplyFormsetPrintSetup(const std::wstring& formsetFileName, const std::wstring& formsetPrintSetupText);
    // Copies the localisable texts of a formset file (description, case-name format,
    // wizard help text, the localisation's GUID and custom texts) into the case and
    // has them applied to every scene of the case and of its attachments.
    void LoadFormsetProperties(const std::wstring& formsetFilePath, const std::wstring& localisationFilePath);
    // The form groups of the installed formset file, each with its formset path.
    static std::vector<kFormGroup> ListFormsetForms(const std::wstring& formsetFileName);

    // ---- read-only state ----
    bool QueryReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool GetReadOnly() const { return m_readOnly; }

    // ---- properties ----
    std::wstring GetDocProperty(uint16_t id) const;
    void SetDocProperty(uint16_t id, const std::wstring& text);
    void SetDocPropertyInt(uint16_t id, int n);
    int GetDocPropertyInt(uint16_t id) const;
    const std::map<uint16_t, std::wstring>& GetDocProperties() const { return m_props; }
    int GetDocType();
    int DetermineDocType(const std::wstring& path);
    std::wstring GetSourceName() const;
    // Property 1 without its extension, in lower case ("incident report").
    std::wstring GetFormsetKey() const;
    // A case without property 1 takes it from its forms' file names, else from the first
    // installed formset.
    void ResolveFormsetFileName();
    // Stores the template metadata; a legacy /Template description becomes a template
    // element (sgroup, sname from Label, sdescription, skeywords "a;b;").
    void SetTemplateMetadata(const std::wstring& text);

    // ---- owned parts ----
    kWrkBk* GetWorkbook();
    // The case is being built from XML of the mobile product (check boxes read "1" as set).
    bool FromMobileXml = false;
    kWrkBk* PeekWorkbook() const { return m_workbook.get(); }
    kWrkBk* DetachWorkbook() { return m_workbook.release(); }
    // Puts workbook in place of the document's own (deleted).
    void ReplaceWorkbook(std::unique_ptr<kWrkBk> workbook) { m_workbook = std::move(workbook); }
    kAttachColl& Attachments() { return m_attachments; }
    // The navigator's scene of a pane (1 forms, 10 attachments, 9 symbols; any other
    // value gives the empty layer); null without a workbook. Building the attachments
    // pane also rebuilds the custom lists from the custom-list attachments.
    std::unique_ptr<kDrawing> Qry_NavigationScene(int sceneType, const LOGFONTW& font);
    const CDossekDocHdr* GetHeader() const { return m_header.get(); }
    std::shared_ptr<CObject>& CustomLists() { return m_customLists; }
    kEditHistory& EditHistory() { return m_editHistory; }
    std::vector<std::wstring>& DeletedAttachments() { return m_attachState.deleted; }
    kAttachmentState& AttachmentState() { return m_attachState; }
    const StoragePtr& GetRootStorage() const { return m_rootStorage; }
    void SetRootStorage(StoragePtr root) { m_rootStorage = std::move(root); }
    kPendingDocfile& PendingDocfile() { return m_pendingDocfile; }
    // The pending docfile's root storage, or null.
    IStorage* GetPendingDocfile() const { return m_pendingDocfile.Root(); }

    // ---- storage ----
    // A new, empty pending docfile (the old one is deleted), living as long as the
    // host's temporary-file lifetime.
    bool PreparePendingFile(std::wstring& errorText);
    // Releases the pending docfile and gives its path; false (the docfile stays) when
    // there is none or its path cannot be resolved.
    bool PendingDocfileDetach(std::wstring& path, std::wstring& errorText);
    // Detaches the pending docfile and deletes its file; failures are silent.
    void PendingDocfileDelete();
    static std::wstring GetStorageName(IStorage* storage) { return DossekStorage::GetStorageName(storage); }
    // Opens the file at path as the pending docfile again (five attempts while another
    // open holds it); false with string 7917 and the storage error.
    bool PendingDocfileReopen(const std::wstring& path, std::wstring& errorText);
    // Copies stream streamName of attachment guidText from the saved case file, else
    // from the pending docfile, into out.
    bool OpenLinkedAttachmentStream(std::wstring_view guidText, std::wstring_view streamName, std::ostream& out,
                                    std::wstring& errorText);
    int AttachmentWorkbooksLoad(IStorage* root, bool loadThumbnails, std::wstring& errorText);
    // After the "Contents" stream was read: whether the "Attachments" storage is to be read
    // too (none came with the stream, or the stream's custom lists were made attachments).
    bool StoredAttachmentsToLoad() const;
    int AttachmentWorkbooksSave(IStorage* root, std::wstring& errorText, std::wstring& warningText);
    int CopyAttachments(IStorage* from, IStorage* to, bool copyDirectory, std::wstring& errorText,
                        std::wstring& warningText);
    // Appends the storage's edit history to the document's.
    bool EditHistoryLoad(IStorage* storage, std::wstring& errorText);
    // Appends an entry by this user on this computer, timed now.
    void EditHistoryAdd(int32_t action, const std::wstring& detail);
    bool EditHistoryStore(IStorage* storage, std::wstring& errorText);
    // Whether the case's embedded formset master is older than the installed one.
    bool DossekUpgradeRequired();
    // Copies the installed formset file of the case (property 1) into the storage.
    bool FormsetMasterStore(IStorage* storage, std::wstring& errorText);

    uint32_t StateFlags = 0;
    uint32_t CarriedValue = 0;
    bool ConsolidateOnCommit = false;
    bool MailSend = false;
    bool HistoryEdited = false;
    std::wstring& ErrorText() { return m_errorText; }

    // Asks every view to store its pending edits (message 1836).
    void StoreViewEdits();
    static constexpr UINT kMsgStoreViewEdits = 1836;

    // ---- archive ----
    void LoadArchive(CArchive& ar, const std::wstring& fileName, const std::wstring& extension);
    void StoreArchive(CArchive& ar, const std::wstring& extension);
    int ContentsArchive(CArchive& ar);
    void SerializeProperties(CArchive& ar);
    bool StoreContentsStream(IStorage* storage, std::wstring& errorText);
    bool StoreToFile(const std::wstring& path);

    // ---- loading ----
    bool SavedDocfileOpen(const std::wstring& path, std::wstring& errorText);
    bool LoadContentsStream(IStorage* storage, std::wstring& errorText);
    static StoragePtr GetStgRoot(const std::wstring& path);
    // The open-file form over a file's bytes; path names the file in messages.
    bool LoadFromFile(std::span<const uint8_t> bytes, const std::wstring& path, std::wstring& errorText);
    bool LoadFromArchive(CArchive& ar);
    bool LoadFromFile(const std::wstring& path, std::wstring& errorText);
    bool StoreToLegacyFile(const std::wstring& path, std::wstring& errorText);
    static bool SubStorageExists(IStorage* storage, const std::wstring& name);

    // Options of every root storage open and create: version 1, 4096-byte sectors.
    static const STGOPTIONS& StorageOptions();
    // Wait between the attempts of SavedDocfileOpen (500 ms).
    static void SetOpenRetryWait(int milliseconds);

    // ---- saving ----
    // Window messages and update hints of the save and close roads.
    static constexpr LPARAM kHintDocNameChanged = 1834;
    static constexpr UINT kMsgGuidsRenamed = 1837;
    // Sent to the main frame with the anchor form's id and a FormPayload: the frame takes
    // the form (moving it out) and places it after the anchor in the case's workbook.
    static constexpr UINT kMsgInsertForm = 1818;
    using FormPayload = ValuePayload<std::unique_ptr<kDrawing>>;
    // A form button's insertion: copies of the formset master's forms named in names
    // (comma-separated, up to the first empty name), each placed after the one before,
    // starting after the anchor; a name the master lacks is reported (string 6796).
    void DossekAddForms(const std::wstring& names, int anchorFormId);
    static constexpr UINT kMsgTemplatesChanged = 1895;
    static constexpr UINT kMsgDocumentClosed = 1902;

    // Saves to path: fails with string 221 for a read-only case; a template being
    // edited is written as an SVG into a template folder; an ".xml" path gets the XML
    // export; else the storage roads when the case has a pending docfile, else a plain
    // archive file. A formset file clears the loaded formsets; [Export] ExportOnSave
    // exports the diagrams whatever the outcome.
    virtual bool OnSaveDocument(const std::wstring& path);
    // Notes the save in the edit history of the saved file, then saves to the path name
    // (asking for a name when the file is gone or read-only).
    bool DoFileSave();
    // Stores the web editors' diagrams, validates a case, proposes a built name for a
    // case never saved, then saves (an empty path asks for one). With replace the
    // document takes the path.
    bool DoSave(const std::wstring& path, bool replace = true);
    // The Save As command: asks for a name and saves; fails with string 221 when
    // read-only.
    bool OnFileSaveAs();
    // A frame of the document is about to close (nothing to do without a framework).
    void PreCloseFrame(WinHandle frame) { (void)frame; }
    // Refuses (string 8303 and the messages) the save of a case missing essential values.
    bool ValidateBeforeSave();
    // The XmlContent export (request: an optional XML text selecting sections, empty for
    // the [SaveAsXml] options). Empties both outputs first; item errors are keyed by
    // form display name "::" item name, errors of the whole export by the empty text.
    // True when the text is not empty.
    bool StoreToXml(std::wstring& xml, const std::wstring& request, std::map<std::wstring, std::wstring>& itemErrors);
    // The same, failing with string 8502; item errors are shown and, on failure, logged.
    kResult StoreToXml(std::wstring& xml, const std::wstring& request);
    // The Metadata element of the XmlContent export (creates the case GUID when empty).
    std::wstring BuildXmlMetadata();
    // Appends the items whose values fail their validation, form by form in workbook
    // order, then those of the attachments' metadata forms; filter 64 (essential) checks
    // only items whose ValidationRule is 64 or more, any other filter every item.
    void CollectValidationItems(int filter, std::vector<kValidationItem>& items);
    // Writes the XML export of the case to path; the case stays unsaved.
    bool OnSaveAsXML(const std::wstring& path);
    // Writes the template's diagram with its edited template metadata as an SVG file.
    bool OnSaveSvgTemplate(const std::wstring& path);
    // A case name from format (empty: the installed formset master's name format): a
    // time format, or a formula starting with "="; runs of blanks become one "-",
    // colons go and "&RAND" becomes six random digits. False when no name results,
    // with the formula's messages in errors.
    bool FormatDossekName(const std::wstring& format, std::wstring& name, std::wstring& errors);
    bool OnSaveDocToStorage(const std::wstring& path, std::wstring& errorText);
    bool OnSaveDocToStg_FirstSave(const std::wstring& path, std::wstring& errorText);
    bool OnSaveDocToStg_SameName(std::wstring& errorText);
    bool OnSaveDocToStg_NewName(const std::wstring& path, std::wstring& errorText);
    // Writes a copy of the case to path for the mail command; the case's own files and
    // storages stay as they were. Shows its own failure.
    bool OnSaveDocForMailSend(const std::wstring& path);
    // Send Mail: a freshly written copy of the case (a temporary file of the data folder)
    // or, for an unmodified file without open storage, the file itself goes to the
    // desktop's mail composer. The modified state is kept. False when nothing was handed
    // over.
    bool OnFileSendMail();

    // ---- commands of the document's message map (dossek_doc_commands.cpp) ----
    // Export To XML; the formset master's properties, custom settings, localised copy,
    // localisation XML and case schema. The services above the document carry them out.
    void OnFileDossekImplicitXmlSave();
    void OnFormsetProperties();
    void OnFormsetCustomSettings();
    void OnSaveLocalizedCopy();
    void OnCreateLocalizationXml();
    void OnCreateFormsetSchemaXml();
    // The formset commands are enabled exactly for a formset master.
    void OnUpdateFormsetCommand(CCmdUI* ui);
    // Loads the case file data.path into this new, empty document and searches its forms
    // (location "|Forms") and attachments; 1 when it was searched, else 0 with the
    // reason in error (string 135 for a file held elsewhere; empty for an unreadable
    // header). Touches nothing shared: safe on the case-search thread.
    int Exec_SearchDossek(struct kSearchData& data, const std::wstring& location, std::wstring& error);
    void SearchLoadedDossek(struct kSearchData& data, const std::wstring& location);
    // Property 1, worked out from the forms and stored first when it is empty.
    std::wstring GetFormsetFileName();
    // Writes the complete case, its edit history included, into the pending docfile.
    bool PendingDocfileWrite(std::wstring& errorText);
    // Moves the written file into place (the host shows the move's progress); the file
    // takes the permissions of a new file of the target's folder.
    bool DocfileMove(const std::wstring& source, const std::wstring& target, std::wstring& errorText);
    // Percentage of a move: the fraction above one half rounds up.
    static int DocfileMoveProgress(uint64_t total, uint64_t moved);
    bool DocfileReplace(const std::wstring& replacement, const std::wstring& replaced, std::wstring& errorText);
    // Waiting attachments above which a same-name save rewrites the whole file.
    static constexpr size_t kReplaceRoadMinWaiting = 20;

    // Gives the case (property 25) and every GUID-bearing object of the main workbook a
    // new GUID, writes "Contents" into the root storage and commits it; map receives
    // old -> new. On failure the file is reverted and every GUID is put back.
    bool GuidsReplace(std::map<std::wstring, std::wstring>& guidMap, std::wstring& errorText);
    // GUIDs of a formset master (nothing for a case; the document stays unmodified): the
    // items' FormItemGUID through the workbook's broadcast, the formset's property 33 and
    // every form's property 114; each is given when missing, or always with replace.
    void AssignGuids(bool replace);
    void AssignDocGuid(bool replace);
    void AssignFormGuids(bool replace);

    // ---- commit worker ----
    // Commits the root storage on a worker thread and waits for it: S_OK, or the
    // failing code with string 7918 in the error text.
    HRESULT CommitDocRootStg();
    // Starts the commit without waiting (false when one runs or it cannot start).
    bool StartCommitDocRootStg();
    // Whether the running commit has ended (true when none runs).
    bool CommitDocFinished() const;
    // Waits for the running commit in 100 ms slices, polling the user interface with
    // its input locked; the commit's result (E_FAIL when none ran).
    HRESULT WaitForCommitDocThread();
    static HRESULT CommitDocThreadProc(CObject* document);

    // ---- attachments ----
    // Adds each file as an attachment at the end, the head (position -1) or at position:
    // a picture as an image page (Scene Type 10), any other file (and a picture that
    // does not decode) as a wrapped-file scene (11, or 13 with customList). A file that
    // cannot be read or stored adds nothing; the others go on. True when one was added.
    bool Attachments_Add(const std::vector<kFileBrowseItemPtr>& items, bool showErrors, bool convertImages,
                         bool appendAtEnd, int position, bool customList);
    // 1 with the new attachment's GUID, else 0 (logged).
    int Attachments_AddSingleItem(const std::wstring& path, std::wstring& guid, int position, bool customList);
    // Adds the file at the head of the collection as a custom image (property 82 "12").
    bool Attachments_AddCustomImage(const std::wstring& path, bool showErrors, std::wstring& guid);
    // Only a document with neither a saved file nor a pending docfile takes a logo; it
    // replaces the first attachment's name-sake. 1 when added.
    int Attachments_AddLogo(const std::wstring& path);
    // Takes the attachment out of the collection and destroys its pending sub-storage,
    // or lists it for the next save. Always 1.
    int Attachments_Remove(const std::wstring& guid, std::wstring& neighbourGuid);
    // Writes the list's ImportList XML into the application data folder (under fileName,
    // else a "tmp-" name) and adds it as a custom-list attachment; 1 with its GUID.
    int Attachments_AddCustomList(const kCustomList& list, std::wstring& guid, const std::wstring& fileName);
    // Adds a custom-list XML file, replacing the custom-list attachment that holds the
    // same list (at its place). nextGuid: the attachment to show next (shownGuid unless
    // the shown one was replaced). False (a message shown) when the file holds no list.
    bool Attachments_ImportCustomListFile(const std::wstring& path, const std::wstring& shownGuid,
                                          std::wstring& nextGuid);
    // A sub-storage name for the file free in both "Attachments" storages (either may
    // be null); empty when every numbered name is taken.
    static std::wstring FindFreeAttachmentName(const kResourcePath& path, IStorage* savedAttachments,
                                               IStorage* pendingAttachments);
    // A case's property 32: the LatentData XML (incident date, location, MGRS,
    // latitude, longitude, completion date) from the form items marked with those
    // latent-data kinds; the last marked item of a kind wins.
    // The latent-data fragment (incident date, location, MGRS, latitude, longitude,
    // completion date) from the case's tagged form items; empty for other kinds.
    std::wstring GetLatentDataXml();
    // Stores the fragment as property 32, with latitude and longitude from the MGRS
    // reference where the forms leave them empty; first values kept as 34 and 35, the
    // location (else the MGRS text) as 40.
    void UpdateLatentDataProperties();
    // Builds the metadata form of an attachment workbook from the formset master's
    // system form ("Image Metadata" for pictures, else "Attachment Metadata"): the
    // description, the photograph's GPS position and direction, the file's extension
    // and MIME type. The form is appended to the workbook; null when the master has
    // no such form.
    kDrawing* CreateAttachmentMetadataForm(kWrkBk& workbook);
    // Whether the file is attached as a picture (by its extension, letter case ignored).
    static bool IsAttachImageFile(const std::wstring& path);
    // The rectangle of a w x h picture on the image page: one inch from the top-left
    // corner, 6.5 inches wide, with the picture's proportions.
    static WorldRect ImagePageRect(int32_t width, int32_t height);

    // ---- kDocumentServices ----
    void MarkModified() override;
    bool IsReadOnly() const override { return m_readOnly; }
    kAttachColl* GetAttachColl() override { return &m_attachments; }
    // The values of the list `name` in the document-property XML (property 26).
    std::vector<std::wstring> GetValueList(const std::wstring& name) override;

    // ---- scripts ----
    // Creates the script host of a case whose formset has a "Script" folder (once per
    // document), or reloads it when a refresh was asked for; true when the document has
    // a host afterwards.
    bool EnsureScriptReady() override;
    // The script's form events, once the scripts are set up.
    void RaiseScriptFormReady(std::shared_ptr<kParentResources> form) override;
    void RaiseScriptFormPrint(std::shared_ptr<kParentResources> form) override;
    // Hands an item event to the script host; false when there is none.
    bool FireItemEvent(int32_t eventId, std::shared_ptr<kParentResources> record, kShape& shape,
                       const std::wstring& handler) override;
    // The forms a script works on: for "" or "entry" (any case) the case's forms, for ""
    // or "meta" the metadata forms of the image attachments, then of the others.
    void GetScriptTable(const std::wstring& kind, std::vector<std::shared_ptr<kParentResources>>& entries);
    // The frame showing the case (its views live there, whether or not they registered
    // with the document); null when the case is not shown.
    WinHandle GetFirstViewFrame();
    // The formset's script folder: formsets folder / key / "Script"; empty when the
    // formset file name is not a bare file name.
    std::wstring GetFormsetScriptFolder() const;
    kDocScriptHost* GetScriptMgr() const { return m_scriptMgr.get(); }
    // Replaces the script host (tests; null removes it).
    void SetScriptMgr(std::unique_ptr<kDocScriptHost> host) { m_scriptMgr = std::move(host); }

private:
    void StoreFormsToXml(XmlCursor& xml, const std::wstring& root, bool withDiagrams, kFormDocument* formDocument,
                         std::map<std::wstring, std::wstring>& itemErrors);
    void StoreImageAttachmentsToXml(XmlCursor& xml, kFormDocument* formDocument, const std::wstring& request);
    void StoreStreamAttachmentsToXml(XmlCursor& xml);
    void Init();
    // With [Save] Compound: a new pending docfile and the first edit-history entry.
    bool StartEditHistory();
    // The framework's save: asks for a path when it is empty, writes, and with replace
    // takes the path; a file made by a failed save under a chosen name is removed.
    bool FrameworkDoSave(const std::wstring& path, bool replace);
    bool SaveTemplate(const std::wstring& path, const std::wstring& extension);
    // A template diagram without template metadata gets its group and its label (the
    // diagram's icon label, else its name) before it is saved.
    void AddDefaultTemplateMetadata(kDrawing& diagram, const std::wstring& group);
    void Broadcast(std::wstring_view code, const std::wstring& argument, bool withDocument);
    void SetLatestSaveVersions();
    // A new sub-storage name of attachments with class id clsid whose streams the writer
    // makes; on failure nothing of it stays.
    static bool WriteAttachmentStorage(IStorage* attachments, const std::wstring& name, const GUID& clsid,
                                       const std::function<HRESULT(IStorage&)>& writer, std::wstring& errorText);
    // An image file as an image page (Scene Type 10) holding the picture on its "Image"
    // layer; null when the file does not decode as a picture.
    std::unique_ptr<kDrawing> MakeImagePage(const kFileBrowseItem& item, bool convertImages,
                                            const kImageConversionSettings& options, kImage*& image);

    std::wstring m_errorText;
    std::unique_ptr<kWrkBk> m_workbook;
    kAttachColl m_attachments;
    std::shared_ptr<CObject> m_customLists;
    StoragePtr m_rootStorage;
    std::wstring m_rootStoragePath; // the file m_rootStorage was opened on
    kPendingDocfile m_pendingDocfile;
    std::unique_ptr<kCommitWorker> m_commitWorker;
    kAttachmentState m_attachState;
    std::map<uint16_t, std::wstring> m_props;
    bool m_readOnly = false;
    // Set for the reads of the case search and the open: lists of older contents stay lists.
    bool m_listsStayInContents = false;
    kEditHistory m_editHistory;
    std::unique_ptr<CDossekDocHdr> m_header;
    std::wstring m_templateInfo;
    std::wstring m_sessionWrittenFile;
    std::unique_ptr<kDocScriptHost> m_scriptMgr;
};

namespace StgUtil {
kResult LoadDossekDocFromDocFile(CDossekDoc& doc, const std::wstring& path);
kResult LoadFormsWorkbookFromStorage(CDossekDoc& doc, IStorage* storage);
// The workbook of a case file (the caller owns it), or null with errorText set.
std::unique_ptr<kWrkBk> LoadWorkbookFromDossek(const std::wstring& path, std::wstring& errorText);
} // namespace StgUtil

// "a/b[0]/c[2]" -> "a/b[1]/c[3]".
std::wstring ToOneBasedElementPath(const std::wstring& path);

// The six digits that replace "&RAND" in a case name: six characters drawn at random
// from hexDigits with "A" to "F" read as "0" to "5"; with no digits, "%06d" of
// nowTicks % 32767 + startTicks % 32767.
std::wstring CaseNameRandomDigits(const std::wstring& hexDigits, uint32_t nowTicks, uint32_t startTicks);
