// Compiled shader code: the program hands it around as a pointer to 32-bit tokens with no length, as the
// platform's compiled shaders are, so it is framed the same way: a version token first, an end token last.
//
//   word 0      version token: 0xFFFE0200 for a vs_2_0 vertex shader, 0xFFFF0200 for a ps_2_0 pixel shader
//   word 1      comment token: 0x0000FFFE | (N << 16), N = number of payload words that follow (N < 32768)
//   words 2..   payload (N words):
//                 magic 'TSPV' (0x56505354)
//                 spirvWordCount S, then S words of SPIR-V (entry point "main", HLSL semantics kept as
//                   UserSemantic decorations; $Global constants at byte offset 16 * register)
//                 inputCount I, then I records; outputCount O, then O records. A record is 4 words:
//                   semantic usage (D3DDECLUSAGE_*, or kShaderUsagePixelPosition), usage index, SPIR-V location, component count (1..4)
//                   (a vertex shader's position output has usage POSITION, index 0)
//                 constantRegisterCount: one more than the highest float constant register read (0: none)
//                 samplerMask: bit n set when sampler register s<n> is read
//   last word   end token 0x0000FFFF
//
// A payload larger than one comment block may hold is split over consecutive comment tokens; readers join
// comment blocks until the payload holds what its own counts call for, and the end token follows at once.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace host {

constexpr uint32_t kVertexShaderVersionToken = 0xFFFE0200u;
constexpr uint32_t kPixelShaderVersionToken = 0xFFFF0200u;
constexpr uint32_t kShaderEndToken = 0x0000FFFFu;
constexpr uint32_t kShaderCommentOpcode = 0x0000FFFEu;
constexpr uint32_t kShaderPayloadMagic = 0x56505354u; // 'TSPV'
// The usage of a pixel shader input of semantic VPOS, which reads the pixel's position; beyond the
// declaration usages, as no vertex stage writes it.
constexpr uint32_t kShaderUsagePixelPosition = 0x100u;

struct ShaderVarying {
    uint32_t usage;      // D3DDECLUSAGE_*
    uint32_t usageIndex;
    uint32_t location;   // SPIR-V Location decoration
    uint32_t components;
};

struct ShaderContainer {
    bool pixel = false;
    std::vector<uint32_t> spirv;
    std::vector<ShaderVarying> inputs;
    std::vector<ShaderVarying> outputs;
    uint32_t constantRegisterCount = 0;
    uint32_t samplerMask = 0;
};

// The tokens of `container`, version token to end token.
std::vector<uint32_t> BuildShaderContainer(const ShaderContainer& container);

// Reads a container from `code` (at any address), looking at no more than `maxWords` words and at no
// word past those its own counts call for; nothing when it is not one (wrong version token, bad magic,
// payload running past maxWords, no end token right after the payload). Without a known size, the
// container's counts alone bound the reading.
std::optional<ShaderContainer> ParseShaderContainer(const uint32_t* code, size_t maxWords = SIZE_MAX / 4);

// The words of the container at `code`, version token to end token, when it is a whole one within
// `maxWords`; else 0.
size_t ShaderContainerWords(const uint32_t* code, size_t maxWords);

} // namespace host
