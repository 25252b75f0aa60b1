// The model side of the form editor dialogs.
#include "forms/form_editor.h"

#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "platform/xml/xml_cursor.h"

void ExchangeFormData(kDrawing& form, XmlCursor& xml, int direction, const kParentResources& resources)
{
    kXmlInstanceList instances;
    for (formItem* item : CollectFormItems(form)) {
        if (item->GetProperty(ItemProp::XmlPath).empty())
            continue;
        if (direction == 0) {
            xml.ResetPos();
            item->LoadFromXmlInput(xml, &resources, L"");
        } else if (item->IsOutputEnabled()) {
            xml.ResetPos();
            item->StoreToXmlOutput(xml, FormDocumentOf(&resources), &form, L"", instances, 0, &resources, nullptr);
        }
    }
}

// ---- modal form editor ---------------------------------------------------------------------

CModalFormEditorDlg::CModalFormEditorDlg(kDocumentServices* document, kWrkBk* workbook, std::wstring formName,
                                         XmlCursor& xml, kFormEditorDialogUi& ui)
    : m_document(document), m_workbook(workbook), m_formName(std::move(formName)), m_xml(xml), m_ui(ui)
{
}

bool CModalFormEditorDlg::OnInitDialog()
{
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
    m_xml.SetDoc(L"");
    if (m_form) {
        const kParentResources res(m_document, m_workbook, m_form, nullptr, nullptr);
        ExchangeFormData(*m_form, m_xml, 1, res);
    }
    return true;
}

bool CModalFormEditorDlg::OnCancel()
{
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
    m_temp->workbook = m_workbook.get();

    const std::vector<kGridSetting> settings = ReadGridSettings();
    std::vector<std::wstring> chosen;
    if (!m_ui.ChooseGridColumns(GridChoices(settings), chosen))
        chosen.clear();
    m_columns = MakeGridColumns(chosen, settings);
    m_grid = BuildShapeSettingsGrid(*m_workbook, CollectFormItems(m_form), m_columns);
    m_ui.ShowForm(m_temp.get(), m_grid);
    m_temp->modified = false;
    return true;
}

bool CFormItemPropEditorDlg::OnOK()
{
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
