#pragma once
// The XML Schema of a formset's case XML: written from a saved formset master by the
// Create Schema XML command, or to a path by WriteFormsetSchema.
#include <functional>
#include <optional>
#include <string>

class CDossekDoc;
class XmlCursor;
class kDrawing;

// The declarations of a form's content (row tree or dynamic-row regions) at the cursor.
void WriteFormXsdElements(kDrawing& form, XmlCursor& xsd);

// Writes the schema of the formset master to path. False without a text for an empty
// path, another document kind or no workbook; false with the save result in errorText
// when the file cannot be saved.
bool WriteFormsetSchema(CDossekDoc& doc, const std::wstring& path, std::wstring& errorText);

// Create Schema XML: a saved formset master's schema, written to the file the user picks
// (askPath gets the proposed name; nothing: cancelled). Results shown through show.
using SchemaPathQuestion = std::function<std::optional<std::wstring>(const std::wstring& proposedName)>;
using SchemaMessage = std::function<void(const std::wstring& text, bool error)>;
void OnCreateFormsetSchemaXml(CDossekDoc& doc, const SchemaPathQuestion& askPath, const SchemaMessage& show);
