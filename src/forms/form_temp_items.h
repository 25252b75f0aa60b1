#pragma once
// Temporary output items: text items a form carries only while it is written out (its
// GUID at the form's GUID path, and the items its property 504 describes). They are
// added to the form's "Form Entry" layer, listed by id and removed again afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/form_item.h"

class kDrawing;
class kParentResources;
class XmlCursor;

// Adds the form's temporary output items; their ids are appended to ids. True when the
// list is not empty afterwards.
bool CreateTempOutputItems(std::vector<int32_t>& ids, kDrawing& form, const kParentResources& resources);
// Removes the listed items from the form's "Form Entry" layer and empties the list.
void RemoveTempOutputItems(std::vector<int32_t>& ids, kDrawing& form);
// Writes each listed item that is still on the form's "Form Entry" layer.
void StoreTempItemsToXmlOutput(const std::vector<int32_t>& ids, XmlCursor& xml, kFormDocument* document,
                               kDrawing& form, const std::wstring& root, kXmlInstanceList& instances,
                               int32_t groupId, const kParentResources* context, kXmlErrorMap* errors);
