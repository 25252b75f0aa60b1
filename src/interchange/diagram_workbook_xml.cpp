/*
 * Builds an XML tree in memory and saves it in one step at the end, so a failure before that
 * leaves the target file untouched. Case fields copied from XML text in a document property come
 * first, then one diagram element per distinct scene id. Scenes without SVG text also pass through
 * the archive and are embedded as Base64. That step gives a live scene a temporary name, so the
 * export is not purely a reader of the document.
 */
#include "interchange/diagram_workbook_xml.h"

#include <set>
#include <vector>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "document/dossek_doc.h"
#include "drawing/workbook.h"
#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"

namespace {

constexpr uint16_t kCaseInformationProperty = 26;
constexpr uint16_t kSceneDescriptionProperty = 19;
constexpr uint32_t kDrawingLabelString = 127;

std::wstring CaseInformationText(XmlCursor& info, const wchar_t* path)
{
    // Each lookup starts from the top, so one missing field cannot affect the next; a missing
    // field gives an empty string.
    info.ResetPos();
    return info.FindElem(path) ? info.GetData() : std::wstring();
}

// The scene archived as one object; a scene not named by a GUID is written under a new
// GUID name and gets its own name back afterwards.
std::vector<uint8_t> ArchiveLegacyScene(kDrawing& scene)
{
    const std::wstring name = scene.GetName();
    const bool guidNamed = (scene.DrawingFlags & kDrawing::kGuidNameFlag) != 0;
    if (!guidNamed)
        scene.SetName(GlobalUtil::NewGuidString());
    std::vector<uint8_t> bytes;
    try {
        CArchive ar;
        ar.WriteObject(&scene);
        bytes = ar.TakeStoredBytes();
    } catch (const std::exception& e) {
        // A failure leaves bytes empty; the caller then omits drawingStream but keeps the
        // diagram's description.
        LOG_ERR(L"A diagram could not be archived: " + Unicode::FromUtf8(e.what()));
    }
    // Runs after the catch, so a failed archive also gives the name back. A scene that had no name
    // keeps the GUID.
    if (!guidNamed && !name.empty())
        scene.SetName(name);
    return bytes;
}

} // namespace

bool StoreDiagramWorkbookXml(CDossekDoc& doc, const std::wstring& path, const std::wstring& schemaLocation)
{
    kWrkBk* workbook = doc.GetWorkbook();
    if (!workbook)
        return false;
    XmlCursor xml;
    xml.AddElem(L"Workbook");
    xml.SetAttrib(L"xmlns:xsi", L"http://www.w3.org/2001/XMLSchema-instance");
    if (!schemaLocation.empty())
        xml.SetAttrib(L"xsi:noNamespaceSchemaLocation", schemaLocation);
    const std::wstring caseInformation = doc.GetDocProperty(kCaseInformationProperty);
    XmlCursor info;
    // Absent or malformed case text leaves out all four elements, while well-formed text writes
    // all four, empty where a field is missing.
    if (!caseInformation.empty() && info.SetDoc(caseInformation) && info.IsWellFormed()) {
        xml.AddChildElem(L"CaseNumber", CaseInformationText(info, L"/*/CASE_NUMBER"));
        xml.AddChildElem(L"Location", CaseInformationText(info, L"/*/LOCATION"));
        xml.AddChildElem(L"Narrative", CaseInformationText(info, L"/*/NARRATIVE"));
        xml.AddChildElem(L"Date", CaseInformationText(info, L"/*/DATE_FULL"));
    }
    xml.AddChildElem(L"diagramList");
    xml.IntoElem();
    const std::vector<kDrawing*> scenes = workbook->GetScenes();
    std::set<int32_t> written;
    int position = 0;
    for (kDrawing* listed : scenes) {
        // Counted before the duplicate test, so labels follow list positions: ids 1, 2, 1, 3 give
        // labels 1, 2 and 4.
        ++position;
        // The first scene of each id stands for that id.
        if (!written.insert(listed->GetId()).second)
            continue;
        kDrawing* scene = workbook->FindSceneById(listed->GetId());
        if (!scene)
            scene = listed;
        xml.AddChildElem(L"diagram");
        xml.IntoElem();
        // Tests the listed scenes, not the written ones: two scenes sharing an id yield a single
        // diagram that still has a label.
        if (scenes.size() > 1)
            xml.AddChildElem(L"label", LoadResString(kDrawingLabelString) + L" " + std::to_wstring(position));
        xml.AddChildElem(L"description", scene->GetProperty(kSceneDescriptionProperty));
        if (scene->GetDiagramSvg().empty()) {
            const std::vector<uint8_t> bytes = ArchiveLegacyScene(*scene);
            if (!bytes.empty())
                xml.AddChildElem(L"drawingStream", Base64::EncodeLinesW(bytes.data(), bytes.size()));
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
    if (!xml.Save(path)) {
        LOG_ERR(L"The diagram workbook XML could not be written: " + path);
        return false;
    }
    return true;
}
