// HLSL compiled at run time: glslang's HLSL front end turns the text into SPIR-V, which is framed with its
// semantic table in the compiled-code container. Any message of the compiler, warnings included, is handed
// back in the error buffer.
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "D3DX9.h"
#include "ShaderContainer.h"
#include "core/Files.h"

namespace host {
namespace {

// A block of bytes handed back to the caller.
class ByteBuffer final : public RefCounted<ID3DXBuffer> {
public:
    explicit ByteBuffer(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return m_Bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
};

ID3DXBuffer* TextBuffer(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new ByteBuffer(std::move(bytes));
}

ID3DXBuffer* WordBuffer(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return new ByteBuffer(std::move(bytes));
}

// SPIR-V opcodes, decorations and storage classes read here.
enum : uint32_t {
    OpName = 5,
    OpTypeFloat = 22,
    OpTypeInt = 21,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypeImage = 25,
    OpTypeSampler = 26,
    OpTypeSampledImage = 27,
    OpTypeArray = 28,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpVariable = 59,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpDecorateString = 5632,
    DecorationBlock = 2,
    DecorationArrayStride = 6,
    DecorationMatrixStride = 7,
    DecorationBuiltIn = 11,
    DecorationLocation = 30,
    DecorationBinding = 33,
    DecorationOffset = 35,
    DecorationUserSemantic = 5635,
    BuiltInPosition = 0,
    StorageUniformConstant = 0,
    StorageInput = 1,
    StorageUniform = 2,
    StorageOutput = 3,
};

struct SpirvInfo {
    struct Type {
        uint32_t op = 0;
        std::vector<uint32_t> operands;
    };
    std::map<uint32_t, Type> types;
    std::map<uint32_t, uint32_t> constants;           // id -> value
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> variables; // id -> (pointer type, storage)
    std::map<uint32_t, uint32_t> locations;           // id -> location
    std::map<uint32_t, size_t> locationWord;          // id -> index of the Location decoration's first word
    std::map<uint32_t, uint32_t> bindings;
    std::map<uint32_t, uint32_t> arrayStrides;
    std::map<uint32_t, std::string> semantics;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> memberOffsets;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> matrixStrides;
    std::map<uint32_t, bool> blocks;
    std::map<uint32_t, bool> builtins;
};

std::string LiteralString(const std::vector<uint32_t>& words, size_t at, size_t end)
{
    std::string s;
    for (size_t i = at; i < end; ++i)
        for (int b = 0; b < 4; ++b) {
            const char c = char((words[i] >> (8 * b)) & 0xFF);
            if (!c)
                return s;
            s += c;
        }
    return s;
}

SpirvInfo ReadSpirv(const std::vector<uint32_t>& words)
{
    SpirvInfo info;
    for (size_t at = 5; at < words.size();) {
        const uint32_t op = words[at] & 0xFFFF;
        const uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size())
            break;
        const uint32_t* w = &words[at];
        switch (op) {
        case OpTypeFloat:
        case OpTypeInt:
        case OpTypeVector:
        case OpTypeMatrix:
        case OpTypeArray:
        case OpTypeStruct:
        case OpTypeImage:
        case OpTypeSampler:
        case OpTypeSampledImage:
        case OpTypePointer:
            info.types[w[1]] = { op, std::vector<uint32_t>(w + 2, w + count) };
            break;
        case OpConstant:
            if (count >= 4)
                info.constants[w[2]] = w[3];
            break;
        case OpVariable:
            info.variables[w[2]] = { w[1], w[3] };
            break;
        case OpDecorate:
            if (w[2] == DecorationLocation) {
                info.locations[w[1]] = w[3];
                info.locationWord[w[1]] = at;
            } else if (w[2] == DecorationBinding) {
                info.bindings[w[1]] = w[3];
            } else if (w[2] == DecorationArrayStride) {
                info.arrayStrides[w[1]] = w[3];
            } else if (w[2] == DecorationBlock) {
                info.blocks[w[1]] = true;
            } else if (w[2] == DecorationBuiltIn) {
                info.builtins[w[1]] = true;
            }
            break;
        case OpMemberDecorate:
            if (w[3] == DecorationOffset)
                info.memberOffsets[{ w[1], w[2] }] = w[4];
            else if (w[3] == DecorationMatrixStride)
                info.matrixStrides[{ w[1], w[2] }] = w[4];
            break;
        case OpDecorateString:
            if (w[2] == DecorationUserSemantic)
                info.semantics[w[1]] = LiteralString(words, at + 3, at + count);
            break;
        default:
            break;
        }
        at += count;
    }
    return info;
}

uint32_t Components(const SpirvInfo& info, uint32_t type)
{
    auto t = info.types.find(type);
    if (t == info.types.end())
        return 1;
    if (t->second.op == OpTypeVector)
        return t->second.operands[1];
    return 1;
}

// Byte size of a member of a block.
uint64_t TypeSize(const SpirvInfo& info, uint32_t type, uint32_t matrixStride)
{
    auto t = info.types.find(type);
    if (t == info.types.end())
        return 16;
    const auto& o = t->second.operands;
    switch (t->second.op) {
    case OpTypeFloat:
    case OpTypeInt:
        return 4;
    case OpTypeVector:
        return 4ull * o[1];
    case OpTypeMatrix:
        return uint64_t(matrixStride ? matrixStride : 16) * o[1];
    case OpTypeArray: {
        auto length = info.constants.find(o[1]);
        auto stride = info.arrayStrides.find(type);
        const uint64_t n = length != info.constants.end() ? length->second : 1;
        return n * (stride != info.arrayStrides.end() ? stride->second : 16);
    }
    case OpTypeStruct: {
        uint64_t end = 0;
        for (uint32_t m = 0; m < o.size(); ++m) {
            auto offset = info.memberOffsets.find({ type, m });
            auto ms = info.matrixStrides.find({ type, m });
            end = std::max(end, (offset != info.memberOffsets.end() ? offset->second : 0)
                                    + TypeSize(info, o[m], ms != info.matrixStrides.end() ? ms->second : 0));
        }
        return end;
    }
    default:
        return 16;
    }
}

// "TEXCOORD1" -> (TEXCOORD usage, 1); unknown names give false.
bool ParseSemantic(std::string name, uint32_t& usage, uint32_t& index)
{
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    index = digits < name.size() ? uint32_t(std::stoul(name.substr(digits))) : 0;
    const std::string base = name.substr(0, digits);
    static const std::map<std::string, uint32_t> usages = {
        { "POSITION", D3DDECLUSAGE_POSITION }, { "SV_POSITION", D3DDECLUSAGE_POSITION },
        { "BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT }, { "BLENDINDICES", D3DDECLUSAGE_BLENDINDICES },
        { "NORMAL", D3DDECLUSAGE_NORMAL }, { "PSIZE", D3DDECLUSAGE_PSIZE }, { "TEXCOORD", D3DDECLUSAGE_TEXCOORD },
        { "TANGENT", D3DDECLUSAGE_TANGENT }, { "BINORMAL", D3DDECLUSAGE_BINORMAL }, { "COLOR", D3DDECLUSAGE_COLOR },
        { "SV_TARGET", D3DDECLUSAGE_COLOR },
    };
    auto it = usages.find(base);
    if (it == usages.end())
        return false;
    usage = it->second;
    return true;
}

// Builds the container; a vertex shader's POSITION output becomes the position built-in.
std::vector<uint32_t> Frame(std::vector<uint32_t> spirv, bool pixel)
{
    const SpirvInfo info = ReadSpirv(spirv);
    ShaderContainer c;
    c.pixel = pixel;
    for (const auto& [id, var] : info.variables) {
        const auto pointer = info.types.find(var.first);
        const uint32_t pointee = pointer != info.types.end() && pointer->second.operands.size() >= 2
            ? pointer->second.operands[1]
            : 0;
        const uint32_t storage = var.second;
        if (storage == StorageInput || storage == StorageOutput) {
            auto semantic = info.semantics.find(id);
            ShaderVarying v {};
            if (semantic == info.semantics.end() || !ParseSemantic(semantic->second, v.usage, v.usageIndex))
                continue;
            v.components = Components(info, pointee);
            if (!pixel && storage == StorageOutput && v.usage == D3DDECLUSAGE_POSITION && v.usageIndex == 0) {
                auto word = info.locationWord.find(id);
                if (word != info.locationWord.end()) {
                    spirv[word->second + 2] = DecorationBuiltIn;
                    spirv[word->second + 3] = BuiltInPosition;
                }
                v.location = 0xFFFFFFFFu;
                c.outputs.push_back(v);
                continue;
            }
            if (info.builtins.count(id))
                continue;
            auto location = info.locations.find(id);
            v.location = location != info.locations.end() ? location->second : 0xFFFFFFFFu;
            (storage == StorageInput ? c.inputs : c.outputs).push_back(v);
        } else if (storage == StorageUniform && info.blocks.count(pointee)) {
            const uint64_t bytes = TypeSize(info, pointee, 0);
            c.constantRegisterCount = std::max(c.constantRegisterCount, uint32_t((bytes + 15) / 16));
        } else if (storage == StorageUniformConstant) {
            auto t = info.types.find(pointee);
            auto binding = info.bindings.find(id);
            if (t != info.types.end() && binding != info.bindings.end() && binding->second < 32
                && (t->second.op == OpTypeSampledImage || t->second.op == OpTypeImage || t->second.op == OpTypeSampler))
                c.samplerMask |= 1u << binding->second;
        }
    }
    auto byLocation = [](const ShaderVarying& a, const ShaderVarying& b) {
        return a.usage != b.usage ? a.usage < b.usage : a.usageIndex < b.usageIndex;
    };
    std::sort(c.inputs.begin(), c.inputs.end(), byLocation);
    std::sort(c.outputs.begin(), c.outputs.end(), byLocation);
    c.spirv = std::move(spirv);
    return BuildShaderContainer(c);
}

bool StageOf(LPCSTR profile, EShLanguage& stage, bool& pixel)
{
    if (!profile)
        return false;
    const std::string p = profile;
    if (p.rfind("vs_", 0) == 0) {
        stage = EShLangVertex;
        pixel = false;
        return true;
    }
    if (p.rfind("ps_", 0) == 0) {
        stage = EShLangFragment;
        pixel = true;
        return true;
    }
    return false;
}

HRESULT Compile(const std::string& source, const std::string& name, LPCSTR entryPoint, LPCSTR profile,
                ID3DXBuffer** code, ID3DXBuffer** errors)
{
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    EShLanguage stage {};
    bool pixel = false;
    if (!entryPoint || !StageOf(profile, stage, pixel)) {
        if (errors)
            *errors = TextBuffer(name + ": error: unknown profile or entry point\n");
        return D3DERR_INVALIDCALL;
    }
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;

    glslang::TShader shader(stage);
    const char* text = source.c_str();
    const int length = int(source.size());
    const char* names[] = { name.c_str() };
    shader.setStringsWithLengthsAndNames(&text, &length, names, 1);
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint(entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    const EShMessages messages = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);

    std::string log;
    bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
    log += shader.getInfoLog();
    glslang::TProgram program;
    if (ok) {
        program.addShader(&shader);
        ok = program.link(messages) && program.mapIO();
        log += program.getInfoLog();
    }
    std::vector<uint32_t> spirv;
    if (ok) {
        spv::SpvBuildLogger logger;
        glslang::SpvOptions options;
        options.disableOptimizer = true;
        glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
        log += logger.getAllMessages();
        ok = !spirv.empty();
    }
    if (!log.empty() && errors)
        *errors = TextBuffer(log);
    if (!ok)
        return E_FAIL;
    if (code)
        *code = WordBuffer(Frame(std::move(spirv), pixel));
    return S_OK;
}

} // namespace

HRESULT D3DXCompileShader(const char* source, UINT sourceLength, const D3DXMACRO*, ID3DXInclude*, LPCSTR entryPoint,
                          LPCSTR profile, DWORD, ID3DXBuffer** code, ID3DXBuffer** errors, ID3DXConstantTable** table)
{
    if (table)
        *table = nullptr;
    if (!source)
        return D3DERR_INVALIDCALL;
    return Compile(std::string(source, sourceLength), "memory", entryPoint, profile, code, errors);
}

HRESULT D3DXCompileShaderFromFileW(LPCWSTR file, const D3DXMACRO*, ID3DXInclude*, LPCSTR entryPoint, LPCSTR profile,
                                   DWORD, ID3DXBuffer** code, ID3DXBuffer** errors, ID3DXConstantTable** table)
{
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (table)
        *table = nullptr;
    if (!file)
        return D3DERR_INVALIDCALL;
    std::string path;
    for (const char16_t* p = file; *p; ++p)
        path += char(*p & 0xFF);
    const auto resolved = ResolveFilePath(path, FileAccess::Read);
    if (!resolved)
        return MakeResult(0x80070002u); // file not found
    std::ifstream in(*resolved, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return E_FAIL;
    return Compile(source, path, entryPoint, profile, code, errors);
}

} // namespace host
