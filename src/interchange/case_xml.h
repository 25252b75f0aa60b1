#pragma once
// The case XML: a whole case as one XML document (root, Metadata, LatentData,
// FormGroupList, attachmentList), its writer, its reader into a new case file, the
// latent data of a case and the Export To XML command.
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "core/k_result.h"

class CDossekDoc;
class CXmlReader;
class CXmlWriter;
class XmlCursor;
class kAttachColl;
class kBroadcastResources;
class kDrawing;
class kWrkBk;

// Writes the case as case XML to path (schemaLocation: xsi:noNamespaceSchemaLocation,
// empty for none; external: attachment contents as files in a work folder named by the
// list instead of inline). Succeeds only when the whole file was written; a failure
// leaves no file and carries its reason.
kResult DossekStoreToImplicitXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& schemaLocation,
                                 bool external);

// Builds the case file targetPath from the case XML at xmlPath and the formset file at
// formsetPath. 1 when the case file was written (errorText may hold warnings), 0 with
// the reason in errorText. reserved is unused; fromMobile (0 or 1) marks XML of the
// mobile product.
int DossekLoadFromImplicitXml(const std::wstring& xmlPath, const std::wstring& targetPath,
                              const std::wstring& formsetPath, std::wstring& errorText, int reserved, int fromMobile);

// The Metadata element of the case (creates property 25 when it is empty).
std::wstring BuildMetadataXml(CDossekDoc& doc);

// Export To XML (command 40107): asks for a file and writes the case; failures shown.
// path: the chosen file, or empty to ask the host. True when the file was written.
bool OnFileDossekImplicitXmlSave(CDossekDoc& doc, const std::wstring& path = {});

// Puts the cursor on the case root: CASE, DOSSEK or the formset's own root name.
bool FindCaseRoot(XmlCursor& xml, const std::wstring& formsetRoot);

// Deletes a case document that never got a frame.
struct CaseDocHolder {
    std::unique_ptr<CDossekDoc> doc;
    ~CaseDocHolder();
};

// What a case XML read that threw gives: 0, with 8503 and a memory report when memory ran
// out, else 8505 for the file and the exception's text logged.
int CaseXmlReadFailed(const std::exception& e, const std::wstring& xmlPath, std::wstring& errorText);

// ---- sections (also used by the attachment metadata forms) ----
void StoreFormGroupListToImplicitXml(kWrkBk& workbook, CXmlWriter& writer, kBroadcastResources& context);
void StoreFormToImplicitXml(kDrawing& form, XmlCursor& xml, kBroadcastResources& context, uint32_t options);
// Fills an empty case workbook from the FormGroupList element at the reader's main
// position; a non-empty errorText on return means the import failed.
void LoadFormGroupListFromImplicitXml(kWrkBk& workbook, XmlCursor& xml, CDossekDoc& formsetMaster,
                                      kBroadcastResources& context, std::wstring& errorText, uint32_t options);
// Fills a form from the AllForm (or region) elements under the cursor's main element.
void LoadFormFromImplicitXml(kDrawing& form, XmlCursor& xml, kWrkBk* formsetWorkbook, kDrawing* templateForm,
                             kBroadcastResources& context, uint32_t options);
// Inserts the form before the first form of a higher FormOrderPrio (a form without
// one goes last) and readies it (PREPARE_FIRSTUSE).
void InsertFormByPriority(kWrkBk& workbook, kDrawing* form, kBroadcastResources& context);

// Writes attachmentList (nothing for the "formOnly" filter). False when an attachment
// that should have been written could not be.
bool StoreAttachmentListToImplicitXml(CDossekDoc& doc, CXmlWriter& writer, kBroadcastResources& context,
                                      bool external);
// Reads attachmentList at the cursor's main position into the case of the context.
void LoadAttachmentListFromImplicitXml(CDossekDoc& doc, XmlCursor& xml, kBroadcastResources& context,
                                       std::wstring& errorText);
