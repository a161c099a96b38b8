// Why a platform call failed, in the words of the library under it (SDL_GetError, the GL driver), kept
// per thread so that a failure message can say more than a result code. A failing call records its
// reason with the result it returns; the same call succeeding clears it.
#pragma once
#include <string>

#include "host/core/WinTypes.h"

namespace host {

void RecordFailureReason(HRESULT result, std::string reason);
void ClearFailureReason();

// The reason recorded last (empty when none is).
const std::string& LastFailureReason();

// The reason when the last failure recorded was one with `result`, and forgets it; empty otherwise.
std::string TakeFailureReason(HRESULT result);

} // namespace host
