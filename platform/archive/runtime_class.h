#pragma once
// Run-time class records, the registry that re-creates archived objects by class
// name, and CObject, the base of every serialisable model class.
//
// A class joins the registry at static initialisation through the IMPLEMENT_*
// macros:
//
//   class kShape : public CObject {
//       DECLARE_SERIAL(kShape)
//   public:
//       void Serialize(CArchive& ar) override;
//   };
//   IMPLEMENT_SERIAL(kShape, CObject, 1)          // in kshape.cpp
//
//   DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC(cls, base)      class record only (IsKindOf),
//                                                       not creatable, not serialisable
//   DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE(cls, base)  creatable by name, not serialisable
//   DECLARE_SERIAL / IMPLEMENT_SERIAL(cls, base, schema) creatable and archivable; schema
//                                                       is the class schema of the class
//                                                       record (| VERSIONABLE_SCHEMA to
//                                                       accept older stored schemas)
//
// Registration happens when the translation unit holding IMPLEMENT_* is linked in:
// a class that only archives ever create must live in a unit the program
// references, or its library must be linked whole.
#include <cstdint>
#include <string_view>

class CArchive;
class CObject;

// Or-ed into a class schema: archives holding this class with an older schema are
// read too (the stored schema is then available through CArchive::GetObjectSchema).
inline constexpr uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// Class schema of classes that are not serialisable.
inline constexpr uint32_t kNoSchema = 0xFFFFu;

struct CRuntimeClass {
    const char* m_lpszClassName;                 // ASCII, at most 63 characters when archived
    uint32_t m_wSchema;                          // kNoSchema: not serialisable
    CObject* (*m_pfnCreateObject)();             // null: not creatable
    const CRuntimeClass* m_pBaseClass;           // null only for CObject

    // Registers the class under its name (first registration of a name wins).
    CRuntimeClass(const char* name, uint32_t schema, CObject* (*create)(), const CRuntimeClass* base);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    // A new object of this class, or null when the class is not creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The same test by class name, for families in libraries the caller does not link.
    bool IsDerivedFromNamed(std::string_view name) const;
    bool IsSerializable() const { return (m_wSchema & ~VERSIONABLE_SCHEMA) != kNoSchema && m_pfnCreateObject; }
    bool IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    // The class schema without the versionable flag (what archives store).
    uint16_t GetSchema() const { return uint16_t(m_wSchema & 0xFFFFu); }

    // The registered class of that exact (case-sensitive) name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)
// The class record of T in templates (T's own or, without one, its nearest base's).
template <class T>
const CRuntimeClass* RuntimeClassOf()
{
    return T::GetThisClass();
}

class CObject {
public:
    static const CRuntimeClass classCObject;
    static const CRuntimeClass* GetThisClass() { return &classCObject; }

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    // Default: archives nothing.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// The object as T when it is of T's class or derived from it, else null.
template <class T>
T* DynamicDowncast(CObject* obj)
{
    return obj && obj->IsKindOf(RuntimeClassOf<T>()) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* DynamicDowncast(const CObject* obj)
{
    return obj && obj->IsKindOf(RuntimeClassOf<T>()) ? static_cast<const T*>(obj) : nullptr;
}

#define DECLARE_DYNAMIC(cls)                                                                         \
public:                                                                                              \
    static const CRuntimeClass class##cls;                                                           \
    static const CRuntimeClass* GetThisClass() { return &class##cls; }                               \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                       \
public:                                                                                              \
    static const CRuntimeClass class##cls;                                                           \
    static const CRuntimeClass* GetThisClass() { return &class##cls; }                               \
    const CRuntimeClass* GetRuntimeClass() const override;                                           \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

#define VISTREL_IMPLEMENT_RUNTIME(cls, base, schema, create)                                         \
    const CRuntimeClass cls::class##cls(#cls, schema, create, RUNTIME_CLASS(base));                  \
    const CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

#define IMPLEMENT_DYNAMIC(cls, base) VISTREL_IMPLEMENT_RUNTIME(cls, base, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                               \
    CObject* cls::CreateObject() { return new cls; }                                                 \
    VISTREL_IMPLEMENT_RUNTIME(cls, base, kNoSchema, &cls::CreateObject)

#define IMPLEMENT_SERIAL(cls, base, schema)                                                          \
    CObject* cls::CreateObject() { return new cls; }                                                 \
    VISTREL_IMPLEMENT_RUNTIME(cls, base, schema, &cls::CreateObject)
