#pragma once
// Serialisable classes shared by the archive tests and the archive fuzz target.
// Include from exactly one source file per executable: it defines the class records.
#include <memory>
#include <string>

#include "platform/archive/archive.h"
#include "platform/archive/collections.h"

// A node owning one child and referring to another node without owning it.
class TNode : public CObject {
    DECLARE_SERIAL(TNode)
public:
    int32_t value = 0;
    std::wstring name;
    std::unique_ptr<TNode> child;
    TNode* peer = nullptr;

    TNode() = default;
    TNode(int32_t v, std::wstring n) : value(v), name(std::move(n)) {}

    void Serialize(CArchive& ar) override
    {
        SerializeByte(ar, 1);
        if (ar.IsStoring()) {
            ar << value;
            ar.WriteString(name);
            ar.WriteObject(child.get());
            ar.WriteObject(peer);
        } else {
            ar >> value;
            name = ar.ReadString();
            child = ar.ReadObject<TNode>();
            peer = static_cast<TNode*>(ar.ReadObjectReference(RUNTIME_CLASS(TNode)));
        }
    }
};
IMPLEMENT_SERIAL(TNode, CObject, 1)

class TDerivedNode : public TNode {
    DECLARE_SERIAL(TDerivedNode)
};
IMPLEMENT_SERIAL(TDerivedNode, TNode, 1)

class TOther : public CObject {
    DECLARE_SERIAL(TOther)
public:
    double weight = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << weight;
        else
            ar >> weight;
    }
};
IMPLEMENT_SERIAL(TOther, CObject, 1)

// Reads class schemas 1 to 3 and remembers which one it was stored with.
class TVersioned : public CObject {
    DECLARE_SERIAL(TVersioned)
public:
    uint32_t loadedSchema = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsLoading())
            loadedSchema = ar.GetObjectSchema();
    }
};
IMPLEMENT_SERIAL(TVersioned, CObject, VERSIONABLE_SCHEMA | 3)

// Has a class record but is not serialisable.
class TTransient : public CObject {
    DECLARE_DYNCREATE(TTransient)
};
IMPLEMENT_DYNCREATE(TTransient, CObject)

// Everything the collection forms offer, for round trips and fuzzing.
class TBag : public CObject {
    DECLARE_SERIAL(TBag)
public:
    OwnedObArray<CObject> objects;
    OwnedObList<TNode> nodes;
    CStringArray strings;
    CDWordArray dwords;
    CMapWordToString map;
    void Serialize(CArchive& ar) override
    {
        SerializeObjects<CObject>(ar, objects);
        SerializeObjects<TNode>(ar, nodes);
        SerializeStrings(ar, strings);
        SerializeDWords(ar, dwords);
        SerializeWordToString(ar, map);
    }
};
IMPLEMENT_SERIAL(TBag, CObject, 1)
