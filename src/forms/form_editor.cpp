// The model side of the form editor dialogs.
#include "forms/form_editor.h"

#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "core/log.h"
#include "core/element_path.h"
#include "forms/fi_text.h"
#include "forms/form_item.h"
#include "forms/shape_settings.h"
#include "shapes/text_style.h"
#include "platform/xml/xml_cursor.h"

// Moves values between a form's items and an XML document, and runs the dialogs built on that
// exchange. The modal editor loads the XML into the form when it opens and rebuilds the document
// from the form on OK. The property editor works on a grid in a temporary workbook instead, and
// writes to the form's items only on OK.
void ExchangeFormData(kDrawing& form, XmlCursor& xml, int direction, const kParentResources&)
{
    std::wstring root;
    for (formItem* item : CollectFormItems(form)) {
        std::wstring path = item->GetProperty(ItemProp::XmlPath);
        if (path.empty())
            continue;
        if (path[0] != L'/')
            path.insert(0, 1, L'/');  // paths are taken from the document either way
        if (direction != 0) {
            // The first path with two segments names the root; every value becomes a
            // child of it named by the rest of its path.
            if (root.empty()) {
                // For "/case/name" the second slash is at 5, so the root is "case". A path with
                // one segment or an empty first segment can't name the root and is skipped while
                // none is set.
                const size_t slash = path.find(L'/', 1);
                if (slash == std::wstring::npos || slash < 2)
                    continue;
                root = path.substr(1, slash - 1);
                xml.AddElem(root);
                xml.IntoElem();
            }
            // The root and its two slashes are cut off by length, so "/case/name" leaves "name".
            // Paths are therefore expected to share the same root; one with nothing after it adds
            // no element.
            if (path.size() > root.size() + 2)
                xml.AddElem(path.substr(root.size() + 2), item->GetDataText());
            continue;
        }
        // Each search starts from the top of the document, because the previous item left the
        // position elsewhere. A path that isn't found leaves its item unchanged.
        xml.ResetPos();
        if (!xml.FindElem(ToOneBasedElementPath(path)))
            continue;
        std::wstring data = xml.GetData();
        const std::wstring label = item->GetProperty(ItemProp::Label);
        // Localized items show their label as part of the text, so it goes in front of the value.
        if ((item->StateBits & ItemMark::Localized) && !label.empty())
            data = label + data;
        // Only items that show a text take the value; a text item gets its element.
        auto* text = dynamic_cast<ksText*>(item->GetStyle().FindText());
        if (!text && dynamic_cast<fiText*>(item))
            text = item->EnsureTextElement(&form, {});
        // Equal text isn't set again, which avoids needless changes to the element.
        if (text && text->TheText != data)
            text->SetText(data);
    }
    LOG_INF(L"Done with all pages ");
}

// ---- modal form editor ---------------------------------------------------------------------

CModalFormEditorDlg::CModalFormEditorDlg(kDocumentServices* document, kWrkBk* workbook, std::wstring formName,
                                         XmlCursor& xml, kFormEditorDialogUi& ui)
    : m_document(document), m_workbook(workbook), m_formName(std::move(formName)), m_xml(xml), m_ui(ui)
{
}

bool CModalFormEditorDlg::OnInitDialog()
{
    // A form that isn't found leaves m_form null; the dialog still opens, and OK then returns an
    // empty document.
    m_form = m_workbook ? m_workbook->FindSceneByName(m_formName) : nullptr;
    if (m_form) {
        m_actions = m_form->GetChangeCounter();
        const kParentResources res(m_document, m_workbook, m_form, nullptr, nullptr);
        ExchangeFormData(*m_form, m_xml, 0, res);
        m_ui.ShowForm(m_document, m_form);
    }
    return true;
}

bool CModalFormEditorDlg::OnOK()
{
    // Emptied first, so the result holds only what the form stores now and nothing of the loaded
    // data.
    m_xml.SetDoc(L"");
    if (m_form) {
        const kParentResources res(m_document, m_workbook, m_form, nullptr, nullptr);
        ExchangeFormData(*m_form, m_xml, 1, res);
    }
    return true;
}

bool CModalFormEditorDlg::OnCancel()
{
    // The user is asked only if the form's change counter has moved from the value noted at
    // opening; the answer decides whether the dialog closes.
    if (m_form && m_form->GetChangeCounter() != m_actions)
        return m_ui.AskYesNo(kDiscardQuestion);
    return true;
}

// ---- form item property editor ---------------------------------------------------------------

CFormItemPropEditorDlg::CFormItemPropEditorDlg(kDocumentServices* document, kDrawing& form, kFormEditorDialogUi& ui)
    : m_document(document), m_form(form), m_ui(ui)
{
}

CFormItemPropEditorDlg::~CFormItemPropEditorDlg() = default;

bool CFormItemPropEditorDlg::OnInitDialog()
{
    m_workbook = std::make_unique<kWrkBk>();
    m_temp = std::make_unique<TempDocument>();
    // The temporary document holds a plain pointer, so the workbook has to outlive its use there.
    m_temp->workbook = m_workbook.get();

    const std::vector<kGridSetting> settings = ReadGridSettings();
    std::vector<std::wstring> chosen;
    // Cancelling the column choice doesn't cancel the dialog; the grid is built with no chosen
    // columns.
    if (!m_ui.ChooseGridColumns(GridChoices(settings), chosen))
        chosen.clear();
    m_columns = MakeGridColumns(chosen, settings);
    m_grid = BuildShapeSettingsGrid(*m_workbook, CollectFormItems(m_form), m_columns);
    m_ui.ShowForm(m_temp.get(), m_grid);
    // Reset after the grid is built and shown, so that only later edits make OnCancel ask.
    m_temp->modified = false;
    return true;
}

bool CFormItemPropEditorDlg::OnOK()
{
    // The items are collected again here, so the write-back works with those on the form now.
    if (m_grid)
        WriteBackShapeSettings(*m_grid, CollectFormItems(m_form), m_document);
    return true;
}

bool CFormItemPropEditorDlg::OnCancel()
{
    if (m_temp && m_temp->modified)
        return m_ui.AskYesNo(kDiscardQuestion);
    return true;
}
