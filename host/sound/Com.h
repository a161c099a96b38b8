// The small part of COM that the program uses: result codes, interface identifiers, reference-counted
// interfaces, CoInitialize / CoUninitialize and CoCreateInstance for the classes this layer provides.
#pragma once
#include <cstdint>

#include "host/core/WinTypes.h"

namespace host {

using LONGLONG = int64_t;

constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Per thread, counted: the first call gives S_OK, later ones S_FALSE; each is matched by CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Creates an object of a class this layer provides (CLSID_FilterGraph). Fails with CO_E_NOTINITIALIZED
// on a thread that has not called CoInitialize.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

} // namespace host
