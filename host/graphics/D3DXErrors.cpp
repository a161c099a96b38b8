// Descriptions of the result codes that the host layer can produce, for failure messages.
#include <cstdio>
#include <string>

#include "host/core/Failure.h"
#include "host/core/Text.h"
#include "host/graphics/D3DX9.h"

namespace host {
namespace {

struct Description {
    uint32_t code;
    const char16_t* text;
};

constexpr Description kDescriptions[] = {
    { 0x00000000u, u"No error occurred." },
    { 0x00000001u, u"Not all the requested data fit in the buffer." }, // S_FALSE, DI_BUFFEROVERFLOW
    { 0x8876086Cu, u"Invalid call" },
    { 0x8876086Au, u"Not available" },
    { 0x8876017Cu, u"Out of video memory" },
    { 0x88760868u, u"Device lost" },
    { 0x88760869u, u"Device not reset" },
    { 0x88760B59u, u"Invalid data" },
    { 0x8007000Eu, u"Out of memory" },
    { 0x80004005u, u"Unspecified error" },
    { 0x80070057u, u"Invalid argument" },
    { 0x80004001u, u"Not implemented" },
    { 0x80004002u, u"No such interface supported" },
    { 0x80004003u, u"Invalid pointer" },
    { 0x8007001Eu, u"Access to the input device has been lost. It must be reacquired." },
    { 0x8007000Cu, u"The operation cannot be performed unless the device is acquired." },
    { 0x80070005u, u"Another application has a higher priority level, preventing this call from succeeding." },
    { 0x88780078u, u"No sound driver is available for use." },
};

} // namespace

const char16_t* DXGetErrorDescription(HRESULT hr)
{
    // A failure whose reason the platform gave (a window or GL context refused, with SDL's words) is
    // described with it, once: "Not available (no GL context: ...)". The text stays valid until the
    // next description with a reason.
    const std::string reason = TakeFailureReason(hr);
    for (const Description& d : kDescriptions)
        if (uint32_t(hr) == d.code) {
            if (reason.empty())
                return d.text;
            static thread_local std::u16string withReason;
            withReason = std::u16string(d.text) + u" (" + Utf8ToUtf16(reason) + u")";
            return withReason.c_str();
        }
    // Unknown codes: their value. The text stays valid until the next unknown code is described.
    static thread_local std::u16string unknown;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", unsigned(uint32_t(hr)));
    unknown.assign(buffer, buffer + std::char_traits<char>::length(buffer));
    if (!reason.empty())
        unknown += u" (" + Utf8ToUtf16(reason) + u")";
    return unknown.c_str();
}

} // namespace host
