#pragma once
// The collection forms that model classes archive: object lists and arrays (a count,
// then each element as an object reference), string arrays, word-to-string maps and
// double-word arrays, over standard containers.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/archive.h"

using CStringArray = std::vector<std::wstring>;
using CDWordArray = std::vector<uint32_t>;
// Ordered by key, so stored bytes are reproducible; readers accept any order.
using CMapWordToString = std::map<uint16_t, std::wstring>;
// Owning object containers.
template <class T>
using OwnedObList = std::list<std::unique_ptr<T>>;
template <class T>
using OwnedObArray = std::vector<std::unique_ptr<T>>;

// Object list or array form: WriteCount, then WriteObject of each element. Works
// for any container of unique_ptr<T> or T* (elements may be null).
template <class Container>
void StoreObjects(CArchive& ar, const Container& objects)
{
    ar.WriteCount(objects.size());
    for (const auto& obj : objects) {
        if constexpr (requires { obj.get(); })
            ar.WriteObject(obj.get());
        else
            ar.WriteObject(obj);
    }
}

// Reads the object list or array form and appends each object, which must be a
// registered serialisable class derived from T, to a container of unique_ptr<T>.
// Null references are dropped. On an exception the objects appended so far stay
// in the container (owned, never leaked).
template <class T, class Container>
void LoadObjects(CArchive& ar, Container& out)
{
    size_t count = ar.ReadCount(2);  // every reference is at least a 16-bit tag
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<T> obj = ar.ReadObject<T>();
        if (obj)
            out.push_back(std::move(obj));
    }
}

// Both directions; loading replaces the content.
template <class T, class Container>
void SerializeObjects(CArchive& ar, Container& objects)
{
    if (ar.IsStoring()) {
        StoreObjects(ar, objects);
    } else {
        objects.clear();
        LoadObjects<T>(ar, objects);
    }
}

// WriteCount, then each string. Loading replaces the content.
void SerializeStrings(CArchive& ar, CStringArray& strings);
// WriteCount, then the values as little-endian u32. Loading replaces the content.
void SerializeDWords(CArchive& ar, CDWordArray& values);
// WriteCount, then per entry the u16 key and the string. Loading replaces the
// content; a repeated key keeps the last value.
void SerializeWordToString(CArchive& ar, CMapWordToString& map);
