#pragma once
// Entry elements: the records that tie a region of the form-entry window to one form
// item. An element never owns its item; it finds it again through its id path
// (layer id, item id) in the window's current drawing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/runtime_class.h"
#include "shapes/world_rect.h"

class kShape;
struct LOGFONTW;

// Cursor ids an element asks for.
namespace FeCursor {
inline constexpr uintptr_t None = 0;
inline constexpr uintptr_t IBeam = 32513;
inline constexpr uintptr_t Hand = 32649;
} // namespace FeCursor

// The window that holds entry elements: it places the in-place control it has bound to
// the element with that index (nothing when none is).
class feOwner {
public:
    virtual ~feOwner() = default;
    virtual void PlaceElementControl(int32_t index) = 0;
};

class feItem : public CObject {
    DECLARE_DYNAMIC(feItem)
public:
    feItem(const WorldRect& rect, const std::wstring& itemName, uint32_t layerId, uint32_t itemId);
    ~feItem() override;

    int32_t flag = 0;
    feOwner* owner = nullptr;
    int32_t ownerIndex = 0;
    WorldRect rect;
    std::wstring itemName;
    std::vector<uint32_t> idPath;
    // Editing state the window attaches while the element is edited (freed with it).
    std::unique_ptr<CObject> stateBlock;
    int32_t state = 0;
    // The item's font, read on the first edit and kept.
    std::shared_ptr<const LOGFONTW> font;

    void SetOwner(feOwner* window, int32_t index)
    {
        owner = window;
        ownerIndex = index;
    }
    void Refresh() { UpdateControl(); }
    // Places or updates the element's control; nothing in the base.
    virtual void UpdateControl() {}
    virtual uintptr_t GetCursor() const { return FeCursor::None; }
    virtual int32_t GetButtonValue() const { return 0; }
    // The item of the element in a drawing (null when it is gone).
    kShape* FindItem(kShape& drawing) const;
};

class feText : public feItem {
    DECLARE_DYNAMIC(feText)
public:
    feText(const WorldRect& rect, const std::wstring& itemName, uint32_t layerId, uint32_t itemId, uint32_t style,
           int32_t maxChars, int32_t textCase, int32_t textAllowed);
    uint32_t editStyle = 0;
    int32_t maxChars = 0, textCase = 0, textAllowed = 0;
    std::wstring originalText, editText;
    void SetEditText(const std::wstring& text) { editText = text; }
    const std::wstring& GetEditText() const { return editText; }
    uintptr_t GetCursor() const override { return FeCursor::IBeam; }
    // The window's edit control follows the element while it is bound to it.
    void UpdateControl() override;
};

class feCombo : public feItem {
    DECLARE_DYNAMIC(feCombo)
public:
    feCombo(const WorldRect& rect, const std::wstring& itemName, uint32_t layerId, uint32_t itemId,
            std::wstring editTable, int32_t editShow, int32_t complete, int32_t outVisual, bool limitToList,
            int32_t maxChars);
    std::wstring editTable, code, text, extra;
    int32_t editShow = 0, complete = 0, outVisual = 0, maxChars = 0;
    bool limitToList = false;
    uintptr_t GetCursor() const override { return FeCursor::IBeam; }
    void UpdateControl() override;
};

class feCheckbox : public feItem {
    DECLARE_DYNAMIC(feCheckbox)
public:
    using feItem::feItem;
    uintptr_t GetCursor() const override { return FeCursor::Hand; }
};

class feBtn : public feItem {
    DECLARE_DYNAMIC(feBtn)
public:
    feBtn(const WorldRect& rect, const std::wstring& itemName, uint32_t layerId, uint32_t itemId, int32_t value)
        : feItem(rect, itemName, layerId, itemId), value(value)
    {
    }
    int32_t value = 0;
    std::wstring action, settings, rowTarget;
    uintptr_t GetCursor() const override { return FeCursor::Hand; }
    int32_t GetButtonValue() const override { return value; }
};

class feViewport : public feItem {
    DECLARE_DYNAMIC(feViewport)
public:
    using feItem::feItem;
    uintptr_t GetCursor() const override { return FeCursor::Hand; }
};

class feImagePort : public feItem {
    DECLARE_DYNAMIC(feImagePort)
public:
    using feItem::feItem;
};

// Edit-control style bits of text entry elements (the system's ES_ and WS_ values).
namespace FeStyle {
inline constexpr uint32_t Center = 0x1;
inline constexpr uint32_t Right = 0x2;
inline constexpr uint32_t Multiline = 0x4;
inline constexpr uint32_t Uppercase = 0x8;
inline constexpr uint32_t Lowercase = 0x10;
inline constexpr uint32_t AutoVScroll = 0x40;
inline constexpr uint32_t AutoHScroll = 0x80;
inline constexpr uint32_t WantReturn = 0x1000;
inline constexpr uint32_t TabStop = 0x10000;
inline constexpr uint32_t VScroll = 0x200000;
inline constexpr uint32_t Border = 0x800000;
inline constexpr uint32_t Child = 0x40000000;
} // namespace FeStyle
