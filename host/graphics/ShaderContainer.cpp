#include "host/graphics/ShaderContainer.h"

#include <cstring>

namespace host {
namespace {

constexpr uint32_t kMaxCommentWords = 0x7FFF;

void PutVaryings(std::vector<uint32_t>& out, const std::vector<ShaderVarying>& list)
{
    out.push_back(uint32_t(list.size()));
    for (const auto& v : list) {
        out.push_back(v.usage);
        out.push_back(v.usageIndex);
        out.push_back(v.location);
        out.push_back(v.components);
    }
}

// Reads from payload[at]; false when the payload is too short.
bool GetVaryings(const std::vector<uint32_t>& payload, size_t& at, std::vector<ShaderVarying>& list)
{
    if (at >= payload.size())
        return false;
    const uint32_t count = payload[at++];
    if (count > (payload.size() - at) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i, at += 4)
        list.push_back({ payload[at], payload[at + 1], payload[at + 2], payload[at + 3] });
    return true;
}

} // namespace

std::vector<uint32_t> BuildShaderContainer(const ShaderContainer& c)
{
    std::vector<uint32_t> payload;
    payload.push_back(kShaderPayloadMagic);
    payload.push_back(uint32_t(c.spirv.size()));
    payload.insert(payload.end(), c.spirv.begin(), c.spirv.end());
    PutVaryings(payload, c.inputs);
    PutVaryings(payload, c.outputs);
    payload.push_back(c.constantRegisterCount);
    payload.push_back(c.samplerMask);

    std::vector<uint32_t> out;
    out.push_back(c.pixel ? kPixelShaderVersionToken : kVertexShaderVersionToken);
    for (size_t at = 0; at < payload.size();) {
        const size_t n = std::min<size_t>(kMaxCommentWords, payload.size() - at);
        out.push_back(kShaderCommentOpcode | uint32_t(n << 16));
        out.insert(out.end(), payload.begin() + long(at), payload.begin() + long(at + n));
        at += n;
    }
    out.push_back(kShaderEndToken);
    return out;
}

namespace {

// Words no payload exceeds: 16 MiB of SPIR-V.
constexpr uint64_t kMaxPayloadWords = uint64_t(1) << 22;

// The code may sit at any address (an archive entry in a byte buffer), so its words are copied out.
uint32_t WordAt(const uint32_t* code, size_t at)
{
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(code) + at * 4, 4);
    return w;
}

// The words the payload must hold, judged from what it holds so far: more than it holds while the
// counts that settle it are still to come.
uint64_t PayloadNeeded(const std::vector<uint32_t>& p)
{
    if (p.size() < 2)
        return 2;
    uint64_t need = 2 + uint64_t(p[1]); // magic, SPIR-V word count, SPIR-V
    for (int list = 0; list < 2; ++list) {
        if (p.size() <= need)
            return need + 1;
        need += 1 + 4 * uint64_t(p[size_t(need)]);
    }
    return need + 2; // constant register count, sampler mask
}

// Reads the payload of the container at `code`; the number of words up to and with the end token, or
// 0 when it is not a whole container within `maxWords`. Reads no word beyond the ones the container's
// own counts call for: the comment blocks stop when the payload is complete, and the next word must be
// the end token.
size_t ReadContainer(const uint32_t* code, size_t maxWords, std::vector<uint32_t>& payload)
{
    if (!code || maxWords < 2)
        return 0;
    const uint32_t version = WordAt(code, 0);
    if (version != kPixelShaderVersionToken && version != kVertexShaderVersionToken)
        return 0;
    size_t at = 1;
    for (;;) {
        const uint64_t need = PayloadNeeded(payload);
        if (need > kMaxPayloadWords || (!payload.empty() && payload[0] != kShaderPayloadMagic))
            return 0;
        if (payload.size() >= need)
            break;
        if (at >= maxWords)
            return 0;
        const uint32_t token = WordAt(code, at++);
        if ((token & 0xFFFFu) != kShaderCommentOpcode)
            return 0;
        const size_t n = (token >> 16) & 0x7FFFu;
        if (n == 0 || n > maxWords - at)
            return 0;
        for (size_t i = 0; i < n; ++i)
            payload.push_back(WordAt(code, at + i));
        at += n;
    }
    if (payload.size() != PayloadNeeded(payload) || at >= maxWords || WordAt(code, at) != kShaderEndToken)
        return 0;
    return at + 1;
}

} // namespace

size_t ShaderContainerWords(const uint32_t* code, size_t maxWords)
{
    std::vector<uint32_t> payload;
    return ReadContainer(code, maxWords, payload);
}

std::optional<ShaderContainer> ParseShaderContainer(const uint32_t* code, size_t maxWords)
{
    std::vector<uint32_t> payload;
    if (!ReadContainer(code, maxWords, payload))
        return std::nullopt;
    ShaderContainer c;
    c.pixel = WordAt(code, 0) == kPixelShaderVersionToken;
    size_t p = 2;
    const uint32_t spirvWords = payload[1];
    c.spirv.assign(payload.begin() + long(p), payload.begin() + long(p + spirvWords));
    p += spirvWords;
    if (!GetVaryings(payload, p, c.inputs) || !GetVaryings(payload, p, c.outputs) || payload.size() - p < 2)
        return std::nullopt;
    c.constantRegisterCount = payload[p];
    c.samplerMask = payload[p + 1];
    return c;
}

} // namespace host
