/*
 * Keeps the map from class names to class records and answers questions about them. Constructing a
 * record enters it under its name, where FromName finds it. The base pointers link the records
 * into chains ending at CObject, which the derivation tests walk.
 */
#include "platform/archive/runtime_class.h"

#include "platform/archive/exception.h"

#include <string_view>
#include <unordered_map>

void ArchiveNoteDestroyed(const CObject* obj);  // archive.cpp

namespace {

// Filled during static initialisation, read-only afterwards.
std::unordered_map<std::string_view, const CRuntimeClass*>& Registry()
{
    // Created on first use, so records in other source files can register whatever order static
    // initialisation takes.
    static std::unordered_map<std::string_view, const CRuntimeClass*> classes;
    return classes;
}

} // namespace

CRuntimeClass::CRuntimeClass(const char* name, uint32_t schema, CObject* (*create)(), const CRuntimeClass* base)
    : m_lpszClassName(name), m_wSchema(schema), m_pfnCreateObject(create), m_pBaseClass(base)
{
    // The map holds a view of the name, not a copy, so the characters must outlive it; the macros
    // pass string literals.
    Registry().emplace(std::string_view(name), this);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// The walk starts at this record, so a class counts as derived from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

bool CRuntimeClass::IsDerivedFromNamed(std::string_view name) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (name == c->m_lpszClassName)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    auto& classes = Registry();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

const CRuntimeClass CObject::classCObject("CObject", kNoSchema, nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

IMPLEMENT_DYNAMIC(CException, CObject)

CObject::~CObject()
{
    ArchiveNoteDestroyed(this);
}

void CObject::Serialize(CArchive&) {}
