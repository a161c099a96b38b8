// The one helper through which every resource wrapper gives its interface pointer back.
#pragma once

// Releases the interface if there is one; the pointer is null afterwards in every case.
template <class T>
void SafeRelease(T** pointer)
{
    if (*pointer)
        (*pointer)->Release();
    *pointer = nullptr;
}
