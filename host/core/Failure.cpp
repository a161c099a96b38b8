/*
 * Keeps one result and its reason per thread; recording overwrites the pair, and taking hands the
 * reason out once.
 */
#include "host/core/Failure.h"

#include <utility>

namespace host {
namespace {

struct Recorded {
    HRESULT result = S_OK;
    std::string reason;
};

Recorded& Last()
{
    static thread_local Recorded last;
    return last;
}

} // namespace

void RecordFailureReason(HRESULT result, std::string reason)
{
    Last().result = result;
    Last().reason = std::move(reason);
}

void ClearFailureReason() { Last() = Recorded {}; }

const std::string& LastFailureReason() { return Last().reason; }

std::string TakeFailureReason(HRESULT result)
{
    Recorded& last = Last();
    // On a different result the record stays, so a later call with the matching one still gets the
    // reason.
    if (last.reason.empty() || last.result != result)
        return {};
    std::string reason = std::move(last.reason);
    last = Recorded {};
    return reason;
}

} // namespace host
