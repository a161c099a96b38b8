// The one helper through which every resource wrapper gives its interface pointer back.
#pragma once
#include "host/core/ComPtr.h"

// Releases the interface if there is one; the pointer is null afterwards in every case.
template <class T>
void SafeRelease(T** pointer)
{
    if (*pointer)
        (*pointer)->Release();
    *pointer = nullptr;
}

// The same for an owning pointer: its reference is given back and it is empty afterwards.
template <class T>
void SafeRelease(host::ComPtr<T>* pointer)
{
    pointer->Reset();
}
