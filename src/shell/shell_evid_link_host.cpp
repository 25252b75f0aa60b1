/*
 * Answers what evidence-link items ask about a case by turning the form document they hold back
 * into the case document behind it. The attachment calls give an empty list, an empty string or
 * false when there is no case, so callers need no check of their own. The picture calls pass on
 * whatever case they find, even null, and leave the work to the image shape. Master attachments,
 * the forms folder and the temporary-file lifetime come from the globals manager held by
 * reference.
 */
#include "shell/shell_evid_link_host.h"

#include "core/resource_path.h"
#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "forms/form_services.h"
#include "lines/image.h"
#include "shapes/drawing_context.h"
#include "shell/globals_mgr.h"
#include "shell/shell_form_globals.h"

namespace {

// A null document or one of another class gives null, as the cast fails for both. The pointer is
// borrowed from the view.
CDossekDoc* CaseOf(kFormDocument* document)
{
    auto* view = dynamic_cast<CShellFormDocument*>(document);
    return view ? &view->Document() : nullptr;
}

std::vector<kWrkBk*> BooksOf(CDossekDoc* doc)
{
    // The pointers are borrowed: the case's attachments still own the workbooks, so the list must
    // not outlive a removal.
    std::vector<kWrkBk*> books;
    if (doc)
        for (const auto& book : doc->Attachments().Workbooks())
            books.push_back(book.get());
    return books;
}

} // namespace

kFormDocument* CShellEvidLinkHost::DocumentOf(const SDC& dc)
{
    if (!dc.m_document)
        return nullptr;
    const kParentResources context(dc.m_document, dc.m_workbook, nullptr, nullptr, nullptr);
    return FormDocumentOf(&context);
}

bool CShellEvidLinkHost::IsReadOnly(kFormDocument* document)
{
    CDossekDoc* doc = CaseOf(document);
    return doc && doc->IsReadOnly();
}

bool CShellEvidLinkHost::CreateAnnotatedImage(kFormDocument* document, kDrawing& scene, kShape& picture, SIZE limit,
                                              CISImageEx& out, std::wstring& error)
{
    auto* image = dynamic_cast<kImage*>(&picture);
    // A shape that is not an image returns false with out and error untouched.
    return image && image->Exec_CreateAnnotatedImage(CaseOf(document), &scene, out, limit, error);
}

bool CShellEvidLinkHost::LoadPicturePixels(kFormDocument* document, kShape& picture, SIZE& size)
{
    auto* image = dynamic_cast<kImage*>(&picture);
    std::wstring error;
    // The size exists only once the image is decoded, so loading comes first. The error text is
    // dropped, and size is written only on success.
    if (!image || !image->LoadFromDocument(CaseOf(document), error))
        return false;
    size = SIZE{LONG(image->DecodedImage().GetWidth()), LONG(image->DecodedImage().GetHeight())};
    return true;
}

void CShellEvidLinkHost::ReleasePicturePixels(kShape& picture)
{
    if (auto* image = dynamic_cast<kImage*>(&picture))
        image->UncacheImage();
}

std::vector<kWrkBk*> CShellEvidLinkHost::Attachments(kFormDocument* document) { return BooksOf(CaseOf(document)); }

std::wstring CShellEvidLinkHost::AddAttachment(kFormDocument* document, const std::wstring& path)
{
    CDossekDoc* doc = CaseOf(document);
    kResourcePath parsed;
    if (!doc || !parsed.SetPath(path))
        return {};
    // A form's own attachment: no message boxes, the picture kept as it is, at the end.
    kResourcePath::FileDescription description;
    parsed.GetFileDescription(description);
    // The item is kept here as well as passed on, because its key is read back after the add
    // succeeds.
    auto item = std::make_shared<kFileBrowseItem>(path, description.name, description.typeName, description.size);
    if (!doc->Attachments_Add({item}, false, false, true, -1, false))
        return {};
    return item->attachmentKey;
}

std::wstring CShellEvidLinkHost::AddCustomImage(kFormDocument* document, const std::wstring& path)
{
    CDossekDoc* doc = CaseOf(document);
    std::wstring guid;
    if (!doc || !doc->Attachments_AddCustomImage(path, true, guid))
        return {};
    return guid;
}

bool CShellEvidLinkHost::RemoveAttachment(kFormDocument* document, const std::wstring& guid)
{
    CDossekDoc* doc = CaseOf(document);
    std::wstring neighbour;
    // An unknown guid returns false before any removal is tried. The neighbour the call reports is
    // not used here.
    return doc && doc->Attachments().FindByGuid(guid) && doc->Attachments_Remove(guid, neighbour) != 0;
}

std::vector<kWrkBk*> CShellEvidLinkHost::MasterAttachments(kFormDocument* document)
{
    CDossekDoc* doc = CaseOf(document);
    return BooksOf(doc ? m_globals.GetFormsetMaster(*doc, false) : nullptr);
}

std::wstring CShellEvidLinkHost::FormsetFolder()
{
    std::wstring folder = m_globals.GetFormsets().GetFormsFolder();
    // "forms" becomes "forms/" and "forms/" stays as it is. An empty folder stays empty, since a
    // lone slash would name the root.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

// The application's temporary-file lifetime ([TempFiles] LifetimeDays).
int64_t CShellEvidLinkHost::ExportTempLifetime() { return m_globals.tempLifetimeLong; }

std::wstring CShellEvidLinkHost::FormsetFileName(kFormDocument* document)
{
    // A case that does not name its formset has it resolved first.
    CDossekDoc* doc = CaseOf(document);
    return doc ? doc->GetFormsetFileName() : std::wstring();
}
