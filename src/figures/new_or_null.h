#pragma once
// Allocation that answers null when memory runs out, for results a caller may go
// without (it then keeps what it had).
#include <new>
#include <utility>

template <class T, class... Args>
T* NewOrNull(Args&&... args) noexcept
{
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
