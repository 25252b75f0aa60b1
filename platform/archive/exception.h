#pragma once
// CException: the base of errors thrown as pointers to heap objects; the catcher frees
// the object with Delete().
#include "platform/archive/runtime_class.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    ~CException() override = default;
    void Delete() { delete this; }

protected:
    CException() = default;
};
