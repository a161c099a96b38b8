#include "ShaderContainer.h"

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

std::optional<ShaderContainer> ParseShaderContainer(const uint32_t* code, size_t maxWords)
{
    if (!code || maxWords < 2)
        return std::nullopt;
    ShaderContainer c;
    if (code[0] == kPixelShaderVersionToken)
        c.pixel = true;
    else if (code[0] != kVertexShaderVersionToken)
        return std::nullopt;
    std::vector<uint32_t> payload;
    size_t at = 1;
    for (;;) {
        if (at >= maxWords)
            return std::nullopt;
        const uint32_t token = code[at++];
        if (token == kShaderEndToken)
            break;
        if ((token & 0xFFFFu) != kShaderCommentOpcode)
            return std::nullopt;
        const size_t n = (token >> 16) & 0x7FFFu;
        if (n > maxWords - at)
            return std::nullopt;
        payload.insert(payload.end(), code + at, code + at + n);
        at += n;
    }
    size_t p = 0;
    if (payload.size() < 2 || payload[p++] != kShaderPayloadMagic)
        return std::nullopt;
    const uint32_t spirvWords = payload[p++];
    if (spirvWords > payload.size() - p)
        return std::nullopt;
    c.spirv.assign(payload.begin() + long(p), payload.begin() + long(p + spirvWords));
    p += spirvWords;
    if (!GetVaryings(payload, p, c.inputs) || !GetVaryings(payload, p, c.outputs) || payload.size() - p < 2)
        return std::nullopt;
    c.constantRegisterCount = payload[p];
    c.samplerMask = payload[p + 1];
    return c;
}

} // namespace host
