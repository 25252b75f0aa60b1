/*
 * Builds the entry elements and supplies the operations the header leaves open. An element keeps
 * no pointer to its form item, so each lookup walks the id path through the drawing it is given.
 * Text and combo elements do not move a control themselves: an update passes the element's index
 * to its owner, which places the control.
 */
#include "forms/fe_item.h"

#include "shapes/shape.h"

IMPLEMENT_DYNAMIC(feItem, CObject)
IMPLEMENT_DYNAMIC(feText, feItem)
IMPLEMENT_DYNAMIC(feCombo, feItem)
IMPLEMENT_DYNAMIC(feCheckbox, feItem)
IMPLEMENT_DYNAMIC(feBtn, feItem)
IMPLEMENT_DYNAMIC(feViewport, feItem)
IMPLEMENT_DYNAMIC(feImagePort, feItem)

feItem::feItem(const WorldRect& r, const std::wstring& name, uint32_t layerId, uint32_t itemId)
    : rect(r), itemName(name), idPath{layerId, itemId}
{
}

feItem::~feItem() = default;

kShape* feItem::FindItem(kShape& drawing) const
{
    return drawing.FindByPath(idPath, 0, idPath.size());
}

feText::feText(const WorldRect& r, const std::wstring& name, uint32_t layerId, uint32_t itemId, uint32_t style,
               int32_t maxChars, int32_t textCase, int32_t textAllowed)
    : feItem(r, name, layerId, itemId), editStyle(style), maxChars(maxChars), textCase(textCase),
      textAllowed(textAllowed)
{
}

void feText::UpdateControl()
{
    // The owner is null until SetOwner has run; an update before that does nothing.
    if (owner)
        owner->PlaceElementControl(ownerIndex);
}

feCombo::feCombo(const WorldRect& r, const std::wstring& name, uint32_t layerId, uint32_t itemId,
                 std::wstring table, int32_t editShow, int32_t complete, int32_t outVisual, bool limit,
                 int32_t maxChars)
    : feItem(r, name, layerId, itemId), editTable(std::move(table)), editShow(editShow), complete(complete),
      outVisual(outVisual), maxChars(maxChars), limitToList(limit)
{
}

void feCombo::UpdateControl()
{
    // Same route as for text elements, so a stale index would move another element's control.
    if (owner)
        owner->PlaceElementControl(ownerIndex);
}
