// The case document's own commands: Export To XML and the formset master's commands.
// The document checks what it can answer itself; the work goes to the services above it.
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"

// clang-format off
BEGIN_MESSAGE_MAP(CDossekDoc, CDocument)
    ON_COMMAND(40107, OnFileDossekImplicitXmlSave)
    ON_COMMAND(40093, OnFormsetProperties)
    ON_COMMAND(40094, OnFormsetCustomSettings)
    ON_COMMAND(40100, OnSaveLocalizedCopy)
    ON_COMMAND(40105, OnCreateLocalizationXml)
    ON_COMMAND(40104, OnCreateFormsetSchemaXml)
    ON_UPDATE_COMMAND_UI(40093, OnUpdateFormsetCommand)
    ON_UPDATE_COMMAND_UI(40094, OnUpdateFormsetCommand)
    ON_UPDATE_COMMAND_UI(40100, OnUpdateFormsetCommand)
    ON_UPDATE_COMMAND_UI(40105, OnUpdateFormsetCommand)
    ON_UPDATE_COMMAND_UI(40104, OnUpdateFormsetCommand)
END_MESSAGE_MAP()
// clang-format on

void CDossekDoc::OnFileDossekImplicitXmlSave() { GetDossekDocHost().ExportCaseXml(*this); }

void CDossekDoc::OnFormsetProperties() { GetDossekDocHost().EditFormsetSettings(*this, false); }

void CDossekDoc::OnFormsetCustomSettings() { GetDossekDocHost().EditFormsetSettings(*this, true); }

void CDossekDoc::OnSaveLocalizedCopy()
{
    if (GetDocType() == DocType_FormsetMaster)
        GetDossekDocHost().SaveLocalizedCopy(*this);
}

void CDossekDoc::OnCreateLocalizationXml()
{
    if (GetDocType() == DocType_FormsetMaster)
        GetDossekDocHost().CreateLocalizationXml(*this);
}

void CDossekDoc::OnCreateFormsetSchemaXml()
{
    if (GetDocType() == DocType_FormsetMaster)
        GetDossekDocHost().CreateFormsetSchemaXml(*this);
}

void CDossekDoc::OnUpdateFormsetCommand(CCmdUI* ui) { ui->Enable(GetDocType() == DocType_FormsetMaster); }
