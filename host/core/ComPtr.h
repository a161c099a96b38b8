// An owning pointer for the reference-counted objects of the host layer (AddRef / Release).
#pragma once
#include <utility>

#include "host/core/WinTypes.h"

namespace host {

// Owns one reference to a reference-counted object: assigning an object takes a reference to it before
// the one to the old object is given back, copying takes another, destruction gives it back.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : m_Object(other.m_Object)
    {
        if (m_Object)
            m_Object->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(T* object)
    {
        ReplaceReference(m_Object, object);
        return *this;
    }
    ComPtr& operator=(const ComPtr& other) { return *this = other.m_Object; }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_Object = std::exchange(other.m_Object, nullptr);
        }
        return *this;
    }

    // Takes over a reference the caller holds (one a creation handed out).
    static ComPtr Adopt(T* object)
    {
        ComPtr owner;
        owner.m_Object = object;
        return owner;
    }
    // For a call that hands out a new reference through a T** (a creation, a Get*): the reference held
    // is given back first, and what the call writes is then owned here.
    T** Receive()
    {
        Reset();
        return &m_Object;
    }
    // Gives the reference back; the slot is empty before the object hears of it.
    void Reset()
    {
        if (T* object = std::exchange(m_Object, nullptr))
            object->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

} // namespace host
