#pragma once
// The formset master's properties and custom settings, edited as an XML document in the
// form editor dialog over the install's formset tools form.
#include <functional>
#include <string>

class CDossekDoc;
class XmlCursor;

// The XML the editor shows: "FORMSET" with one element per formset property (custom
// false) or the single CUSTOM_SETTINGS element (true).
void BuildFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml);
// Takes back the edited XML: each value that differs is stored (an empty one removes
// the property) and the document is marked modified; an element that is absent leaves
// its property alone; false when nothing changed.
bool ApplyFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml);

// The modal form editor over the loaded tools form: true when closed with OK.
using FormsetSettingsDialog =
    std::function<bool(CDossekDoc& toolsForm, const std::wstring& title, XmlCursor& xml)>;

// The install's formset tools form (System/Formtools/System.zkvt): the forms "Formset
// Properties" (one labelled text item per FORMSET element) and "Formset Custom Settings"
// (one multi-line item), whose items read and write the editor's XML by their paths.
// False with the reason in error when the file cannot be written.
bool WriteFormsetToolsForm(const std::wstring& path, std::wstring& error);

// The Properties (custom false) and Custom Settings commands. A document of another
// kind, a tools form that cannot be loaded or no dialog gives the command's error
// message through showError.
void EditFormsetSettings(CDossekDoc& doc, bool custom, const std::wstring& toolsFormPath,
                         const FormsetSettingsDialog& dialog, const std::function<void(const std::wstring&)>& showError);
