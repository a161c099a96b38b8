// HLSL compiled at run time: glslang's HLSL front end turns the text into SPIR-V, which is framed with its
// semantic table in the compiled-code container. Any message of the compiler, warnings included, is handed
// back in the error buffer. glslang runs in a process of its own, forked from this one and kept for the
// compiles that follow, so that its crashes and hangs on a damaged file end in a failed compile.
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/Files.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/ShaderCompilerTesting.h"
#include "host/graphics/ShaderContainer.h"

// Set by the sanitizers' runtime when there is one.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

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
    OpMemberName = 6,
    OpFunction = 54,
    OpFunctionCall = 57,
    OpLoad = 61,
    OpStore = 62,
    OpCopyMemory = 63,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpPtrAccessChain = 67,
    OpCopyObject = 83,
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
        { "VPOS", kShaderUsagePixelPosition },
    };
    auto it = usages.find(base);
    if (it == usages.end())
        return false;
    usage = it->second;
    return true;
}

// The globals of the source in declaration order, as the parse tree has them before bindings are
// mapped: which samplers and which members of the $Global block carry a register of their own.
struct DeclaredGlobals {
    struct Sampler {
        std::string name;
        int reg = -1; // register(sN), -1 without one
    };
    struct Constant {
        std::string name;
        int offset = -1; // byte offset of register(cN) / packoffset, -1 without one
    };
    std::vector<Sampler> samplers;
    std::vector<Constant> constants;
};

DeclaredGlobals ReadGlobals(const glslang::TIntermediate* tree)
{
    DeclaredGlobals g;
    glslang::TIntermAggregate* root = tree && tree->getTreeRoot() ? tree->getTreeRoot()->getAsAggregate() : nullptr;
    if (!root)
        return g;
    for (TIntermNode* node : root->getSequence()) {
        glslang::TIntermAggregate* objects = node ? node->getAsAggregate() : nullptr;
        if (!objects || objects->getOp() != glslang::EOpLinkerObjects)
            continue;
        for (TIntermNode* object : objects->getSequence()) {
            const glslang::TIntermSymbol* symbol = object ? object->getAsSymbolNode() : nullptr;
            if (!symbol)
                continue;
            const glslang::TType& type = symbol->getType();
            const glslang::TQualifier& q = type.getQualifier();
            if (type.getBasicType() == glslang::EbtSampler && q.storage == glslang::EvqUniform) {
                g.samplers.push_back({ symbol->getName().c_str(), q.hasBinding() ? int(q.layoutBinding) : -1 });
            } else if (type.getBasicType() == glslang::EbtBlock && type.isStruct() && type.getTypeName() == "$Global") {
                for (const glslang::TTypeLoc& member : *type.getStruct()) {
                    const glslang::TQualifier& mq = member.type->getQualifier();
                    g.constants.push_back({ member.type->getFieldName().c_str(), mq.hasOffset() ? mq.layoutOffset : -1 });
                }
            }
        }
    }
    return g;
}

struct Instruction {
    std::vector<uint32_t> words;
    uint32_t Op() const { return words[0] & 0xFFFF; }
};

// The ids an instruction inside a function reads as a pointer or an argument.
void PointerUses(const Instruction& in, std::vector<uint32_t>& ids)
{
    const auto& w = in.words;
    switch (in.Op()) {
    case OpLoad:
    case OpCopyObject:
        if (w.size() > 3)
            ids.push_back(w[3]);
        break;
    case OpStore:
    case OpCopyMemory:
        if (w.size() > 2) {
            ids.push_back(w[1]);
            ids.push_back(w[2]);
        }
        break;
    case OpAccessChain:
    case OpInBoundsAccessChain:
    case OpPtrAccessChain:
        if (w.size() > 3)
            ids.push_back(w[3]);
        break;
    case OpFunctionCall:
        ids.insert(ids.end(), w.begin() + std::min<size_t>(4, w.size()), w.end());
        break;
    default:
        break;
    }
}

// Gives registers as the platform's compiler does: a constant or sampler with a register of its own keeps
// it; the others that the shader reads take the lowest free registers in declaration order (a constant
// as many as its size needs: a matrix four, an array one per element), and those it never reads take
// none. Unread members leave the $Global block, which lists the rest by register. Samplers take their
// stage as binding; an unread one without a register is moved past the stages.
void AssignRegisters(std::vector<uint32_t>& spirv, const DeclaredGlobals& globals)
{
    if (spirv.size() < 5)
        return;
    std::vector<Instruction> code;
    for (size_t at = 5; at < spirv.size();) {
        const uint32_t count = spirv[at] >> 16;
        if (count == 0 || at + count > spirv.size())
            return;
        code.push_back({ std::vector<uint32_t>(spirv.begin() + long(at), spirv.begin() + long(at + count)) });
        at += count;
    }
    const SpirvInfo info = ReadSpirv(spirv);
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, std::vector<uint32_t>> accessIndices; // base -> first index ids
    std::map<uint32_t, int> otherUses;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> constantTypes; // id -> (type, value)
    bool inFunction = false;
    for (const Instruction& in : code) {
        const auto& w = in.words;
        if (in.Op() == OpName && w.size() > 2)
            names[w[1]] = LiteralString(w, 2, w.size());
        else if (in.Op() == OpConstant && w.size() == 4)
            constantTypes[w[2]] = { w[1], w[3] };
        else if (in.Op() == OpFunction)
            inFunction = true;
        if (!inFunction)
            continue;
        if ((in.Op() == OpAccessChain || in.Op() == OpInBoundsAccessChain) && w.size() > 4) {
            accessIndices[w[3]].push_back(w[4]);
            continue;
        }
        std::vector<uint32_t> ids;
        PointerUses(in, ids);
        for (uint32_t id : ids)
            ++otherUses[id];
    }
    auto used = [&](uint32_t id) { return accessIndices.count(id) || otherUses.count(id); };

    // Samplers.
    std::map<uint32_t, uint32_t> newBinding; // variable -> stage
    {
        std::vector<bool> taken(32, false);
        for (const auto& s : globals.samplers)
            if (s.reg >= 0 && s.reg < 32)
                taken[size_t(s.reg)] = true;
        std::map<std::string, uint32_t> byName;
        for (const auto& [id, var] : info.variables)
            if (var.second == StorageUniformConstant && names.count(id))
                byName[names[id]] = id;
        uint32_t unread = 32;
        for (const auto& s : globals.samplers) {
            auto var = byName.find(s.name);
            if (var == byName.end())
                continue;
            if (s.reg >= 0) {
                newBinding[var->second] = uint32_t(s.reg);
            } else if (used(var->second)) {
                uint32_t stage = 0;
                while (stage < 32 && taken[stage])
                    ++stage;
                if (stage < 32)
                    taken[stage] = true;
                newBinding[var->second] = stage < 32 ? stage : unread++;
            } else {
                newBinding[var->second] = unread++;
            }
        }
    }
    for (Instruction& in : code)
        if (in.Op() == OpDecorate && in.words.size() == 4 && in.words[2] == DecorationBinding && newBinding.count(in.words[1]))
            in.words[3] = newBinding[in.words[1]];

    // The $Global block.
    uint32_t block = 0, blockType = 0;
    for (const auto& [id, var] : info.variables) {
        auto pointer = info.types.find(var.first);
        if (var.second == StorageUniform && pointer != info.types.end() && pointer->second.operands.size() >= 2
            && info.blocks.count(pointer->second.operands[1]) && names[pointer->second.operands[1]] == "$Global") {
            auto t = info.types.find(pointer->second.operands[1]);
            if (t != info.types.end() && t->second.op == OpTypeStruct) {
                block = id;
                blockType = pointer->second.operands[1];
            }
        }
    }
    const auto& members = block ? info.types.at(blockType).operands : std::vector<uint32_t> {};
    if (block && !members.empty() && members.size() == globals.constants.size()) {
        std::vector<bool> read(members.size(), otherUses.count(block) > 0);
        for (uint32_t index : accessIndices[block]) {
            auto c = constantTypes.find(index);
            if (c == constantTypes.end())
                read.assign(members.size(), true);
            else if (c->second.second < members.size())
                read[c->second.second] = true;
        }
        auto registers = [&](size_t m) {
            auto stride = info.matrixStrides.find({ blockType, uint32_t(m) });
            const uint64_t bytes = TypeSize(info, members[m], stride != info.matrixStrides.end() ? stride->second : 0);
            return std::max<uint64_t>(1, (bytes + 15) / 16);
        };
        std::vector<std::pair<uint64_t, uint64_t>> ranges; // registers in use, [first, end)
        std::vector<int64_t> offset(members.size(), -1);
        for (size_t m = 0; m < members.size(); ++m)
            if (read[m] && globals.constants[m].offset >= 0) {
                offset[m] = globals.constants[m].offset;
                const uint64_t first = uint64_t(offset[m]) / 16;
                ranges.push_back({ first, first + registers(m) });
            }
        for (size_t m = 0; m < members.size(); ++m)
            if (read[m] && offset[m] < 0) {
                const uint64_t n = registers(m);
                uint64_t first = 0;
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const auto& r : ranges)
                        if (first < r.second && r.first < first + n) {
                            first = r.second;
                            moved = true;
                        }
                }
                offset[m] = int64_t(first * 16);
                ranges.push_back({ first, first + n });
            }
        std::vector<size_t> order;
        for (size_t m = 0; m < members.size(); ++m)
            if (read[m])
                order.push_back(m);
        if (order.empty()) { // the block keeps one member
            order.push_back(0);
            offset[0] = 0;
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offset[a] < offset[b]; });
        std::vector<int64_t> newIndex(members.size(), -1);
        for (size_t i = 0; i < order.size(); ++i)
            newIndex[order[i]] = int64_t(i);

        // Index constants for the new member numbers, made where none exists.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> constantIds; // (type, value) -> id
        for (const auto& [id, tv] : constantTypes)
            constantIds.emplace(tv, id);
        std::map<uint32_t, std::vector<Instruction>> addAfter; // defining constant id -> new constants
        auto indexConstant = [&](uint32_t oldId, uint32_t value) {
            const uint32_t type = constantTypes[oldId].first;
            auto found = constantIds.find({ type, value });
            if (found != constantIds.end())
                return found->second;
            const uint32_t id = spirv[3]++;
            constantIds[{ type, value }] = id;
            addAfter[oldId].push_back({ { (4u << 16) | OpConstant, type, id, value } });
            return id;
        };

        std::vector<Instruction> out;
        inFunction = false;
        for (Instruction& in : code) {
            auto& w = in.words;
            if (in.Op() == OpFunction)
                inFunction = true;
            if (in.Op() == OpTypeStruct && w.size() > 1 && w[1] == blockType) {
                std::vector<uint32_t> words { 0, blockType };
                for (size_t m : order)
                    words.push_back(members[m]);
                words[0] = uint32_t(words.size() << 16) | OpTypeStruct;
                w = std::move(words);
            } else if ((in.Op() == OpMemberName || in.Op() == OpMemberDecorate) && w.size() > 3 && w[1] == blockType) {
                if (w[2] >= members.size() || newIndex[w[2]] < 0)
                    continue;
                if (in.Op() == OpMemberDecorate && w[3] == DecorationOffset && w.size() > 4)
                    w[4] = uint32_t(offset[w[2]]);
                w[2] = uint32_t(newIndex[w[2]]);
            } else if (inFunction && (in.Op() == OpAccessChain || in.Op() == OpInBoundsAccessChain) && w.size() > 4
                       && w[3] == block) {
                const uint32_t old = constantTypes[w[4]].second;
                if (old < members.size() && newIndex[old] >= 0)
                    w[4] = indexConstant(w[4], uint32_t(newIndex[old]));
            }
            out.push_back(std::move(in));
        }
        code.clear();
        for (Instruction& in : out) {
            const bool constant = in.Op() == OpConstant && in.words.size() == 4;
            const uint32_t id = constant ? in.words[2] : 0;
            code.push_back(std::move(in));
            if (constant && addAfter.count(id))
                for (auto& added : addAfter[id])
                    code.push_back(std::move(added));
        }
    }

    std::vector<uint32_t> words(spirv.begin(), spirv.begin() + 5);
    for (const Instruction& in : code)
        words.insert(words.end(), in.words.begin(), in.words.end());
    spirv = std::move(words);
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

// Effect-file syntax that a file compiled for one entry point may hold: texture declarations,
// `sampler_state { ... }` initialisers and technique blocks. They describe how an effect framework
// would set the device up and have no part in the entry point, so they are blanked out (line breaks
// kept, so messages still name the right lines).
std::string WithoutEffectSyntax(std::string text)
{
    const size_t n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < n; ++i)
            if (text[i] != '\n')
                text[i] = ' ';
    };
    // Index past the comment, string or preprocessor line at `i`, or `i` when there is none.
    auto skipped = [&](size_t i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (text[i] == '"') {
            for (++i; i < n && text[i] != '"' && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            i = std::min(n, i + 1);
        }
        return i;
    };
    auto identifierChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Index past the `}` that closes the first `{` at or after `i` (n when there is none), or past the
    // `;` ending the statement when `stopAtSemicolon` and it comes first outside braces and angle brackets.
    auto blockEnd = [&](size_t i, bool stopAtSemicolon) {
        int braces = 0, angles = 0;
        while (i < n) {
            const size_t next = skipped(i);
            if (next != i) {
                i = next;
                continue;
            }
            const char c = text[i++];
            if (c == '{')
                ++braces;
            else if (c == '}' && --braces <= 0 && !stopAtSemicolon)
                return i;
            else if (c == '<' && braces == 0)
                ++angles;
            else if (c == '>' && braces == 0 && angles > 0)
                --angles;
            else if (c == ';' && stopAtSemicolon && braces == 0 && angles == 0)
                return i;
        }
        return n;
    };

    int depth = 0;
    bool statementStart = true, lineStart = true;
    size_t lastSignificant = std::string::npos; // index of the last character of code seen at depth 0
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < n && text[i] != '\n')
                i += text[i] == '\\' && i + 1 < n ? 2 : 1;
            continue;
        }
        lineStart = false;
        const size_t next = skipped(i);
        if (next != i) {
            i = next;
            continue;
        }
        if (identifierChar(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            size_t end = i;
            while (end < n && identifierChar(text[end]))
                ++end;
            const std::string word = text.substr(i, end - i);
            const std::string low = lower(word);
            if (depth == 0 && statementStart
                && (word == "texture" || word == "Texture" || word == "texture1D" || word == "texture2D"
                    || word == "texture3D" || word == "textureCUBE")) {
                const size_t stop = blockEnd(end, true);
                blank(i, stop);
                i = stop;
                continue;
            }
            if (depth == 0 && statementStart && low.rfind("technique", 0) == 0
                && (low.size() == 9 || std::all_of(low.begin() + 9, low.end(), ::isdigit))) {
                const size_t stop = blockEnd(end, false);
                blank(i, stop);
                i = stop;
                continue;
            }
            if (depth == 0 && low == "sampler_state" && lastSignificant != std::string::npos
                && text[lastSignificant] == '=') {
                const size_t stop = blockEnd(end, false);
                blank(lastSignificant, stop);
                i = stop;
                lastSignificant = std::string::npos;
                continue;
            }
            statementStart = false;
            lastSignificant = end - 1;
            i = end;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}')
            depth = std::max(0, depth - 1);
        statementStart = depth == 0 && (c == ';' || c == '}');
        lastSignificant = depth == 0 ? i : std::string::npos;
        ++i;
    }
    return text;
}

// A global declared twice with different types: glslang's HLSL front end fails on it (it reaches for a
// uniform block it has not made) instead of reporting it, so it is found here first. Looks at declarations
// outside braces only, and gives the name and the line of the second declaration.
bool GlobalRedeclaredWithOtherType(const std::string& text, std::string& name, int& line)
{
    std::map<std::string, std::string> types;
    auto identifierChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto identifiers = [&](const std::string& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s.size();) {
            if (!identifierChar(s[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < s.size() && identifierChar(s[j]))
                ++j;
            out.push_back(s.substr(i, j - i));
            i = j;
        }
        return out;
    };
    // One statement ended by a semicolon outside braces: `type name [: ...] [= ...], name ...`.
    auto declare = [&](const std::string& statement) {
        std::vector<std::string> parts;
        int nesting = 0;
        std::string part;
        for (char c : statement) {
            nesting += (c == '(' || c == '<') - (c == ')' || c == '>');
            if (c == ',' && nesting == 0) {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        parts.push_back(part);
        std::string type;
        for (size_t k = 0; k < parts.size(); ++k) {
            const std::string head = parts[k].substr(0, parts[k].find_first_of(":=["));
            if (head.find('(') != std::string::npos)
                return false; // a function's declaration
            std::vector<std::string> words = identifiers(head);
            if (words.empty() || (k == 0 && words.size() < 2))
                return false;
            const std::string declared = words.back();
            if (k == 0) {
                words.pop_back();
                for (const std::string& w : words)
                    type += w + " ";
            }
            const auto known = types.find(declared);
            if (known != types.end() && known->second != type) {
                name = declared;
                return true;
            }
            types.emplace(declared, type);
        }
        return false;
    };
    std::string statement;
    int depth = 0, current = 1, statementLine = 1;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0 || (c == '#' && statement.find_first_not_of(" \t\r\n") == std::string::npos)) {
            while (i + 1 < n && text[i + 1] != '\n')
                ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            current += int(std::count(text.begin() + long(i), text.begin() + long(stop), '\n'));
            i = stop - 1;
            continue;
        }
        if (c == '\n')
            ++current;
        if (c == '{') {
            ++depth;
            statement.clear();
        } else if (c == '}') {
            depth = std::max(0, depth - 1);
            statement.clear();
        } else if (depth == 0 && c == ';') {
            if (declare(statement)) {
                line = statementLine;
                return true;
            }
            statement.clear();
        } else if (depth == 0) {
            if (statement.find_first_not_of(" \t\r\n") == std::string::npos)
                statementLine = current;
            statement += c;
        }
    }
    return false;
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

// What glslang makes of one source: its verdict, its messages, the SPIR-V and the globals as declared.
struct FrontEndResult {
    bool ok = false;
    std::string log;
    std::vector<uint32_t> spirv;
    DeclaredGlobals globals;
};

// glslang's part of a compile: parse, link, map and translate to SPIR-V. Runs in the child process.
FrontEndResult RunFrontEnd(const std::string& compiled, const std::string& name, LPCSTR entryPoint, EShLanguage stage)
{
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;

    FrontEndResult result;
    glslang::TShader shader(stage);
    const char* text = compiled.c_str();
    const int length = int(compiled.size());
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

    bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
    result.log += shader.getInfoLog();
    if (ok)
        result.globals = ReadGlobals(shader.getIntermediate());
    glslang::TProgram program;
    if (ok) {
        program.addShader(&shader);
        ok = program.link(messages) && program.mapIO();
        result.log += program.getInfoLog();
    }
    if (ok) {
        spv::SpvBuildLogger logger;
        glslang::SpvOptions options;
        options.disableOptimizer = true;
        glslang::GlslangToSpv(*program.getIntermediate(stage), result.spirv, &logger, &options);
        result.log += logger.getAllMessages();
        ok = !result.spirv.empty();
    }
    result.ok = ok;
    return result;
}

// glslang makes the tables of its built-in functions on its first parse and keeps them for the process.
// Made here once, from a fixed text, every child starts with them instead of making them again.
void PrepareFrontEnd()
{
    static const bool prepared = [] {
        RunFrontEnd("float4 main() : COLOR { return 0; }", "prepare", "main", EShLangFragment);
        return true;
    }();
    (void)prepared;
}

// Messages between this process and the compiler process: a header of two words, a magic word and the
// byte length of the body, then the body. A request's body: the fault to act out, the stage, the text, its
// name and the entry point. An answer's body: the ok flag, the log, the SPIR-V words, the samplers and the
// constants. Each list is led by its count and each text by its length; a body longer than the kind's
// maximum is taken for a damaged message.
constexpr uint32_t kRequestMagic = 0x51435354u;
constexpr uint32_t kAnswerMagic = 0x52435354u;
constexpr uint32_t kMaxRequestBytes = 256u << 20;
constexpr uint32_t kMaxAnswerBytes = 64u << 20;

class MessageWriter {
public:
    explicit MessageWriter(uint32_t magic) : m_Magic(magic), m_Bytes(8) {}
    void Word(uint32_t w)
    {
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + 4);
        std::memcpy(m_Bytes.data() + at, &w, 4);
    }
    void Text(const std::string& s)
    {
        Word(uint32_t(s.size()));
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    }
    // The header put in front of the body.
    std::vector<uint8_t> Finish()
    {
        const uint32_t header[2] = { m_Magic, uint32_t(m_Bytes.size() - 8) };
        std::memcpy(m_Bytes.data(), header, 8);
        return std::move(m_Bytes);
    }

private:
    uint32_t m_Magic;
    std::vector<uint8_t> m_Bytes; // the header's room, then the body
};

// A list of named registers (the samplers, the constants): its count, then each name and number.
template <class Item>
void WriteNamed(MessageWriter& w, const std::vector<Item>& items, int Item::*number)
{
    w.Word(uint32_t(items.size()));
    for (const Item& item : items) {
        w.Text(item.name);
        w.Word(uint32_t(item.*number));
    }
}

std::vector<uint8_t> EncodeAnswer(const FrontEndResult& r)
{
    MessageWriter w(kAnswerMagic);
    w.Word(r.ok ? 1 : 0);
    w.Text(r.log);
    w.Word(uint32_t(r.spirv.size()));
    for (uint32_t word : r.spirv)
        w.Word(word);
    WriteNamed(w, r.globals.samplers, &DeclaredGlobals::Sampler::reg);
    WriteNamed(w, r.globals.constants, &DeclaredGlobals::Constant::offset);
    return w.Finish();
}

// Reads a body; every count is checked against the bytes that are left before anything is made of it.
class MessageReader {
public:
    explicit MessageReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    bool Word(uint32_t& w)
    {
        if (m_Bytes.size() - m_At < 4)
            return false;
        std::memcpy(&w, m_Bytes.data() + m_At, 4);
        m_At += 4;
        return true;
    }
    bool Text(std::string& s)
    {
        uint32_t n = 0;
        if (!Word(n) || m_Bytes.size() - m_At < n)
            return false;
        s.assign(reinterpret_cast<const char*>(m_Bytes.data() + m_At), n);
        m_At += n;
        return true;
    }
    // A count of items of at least `itemBytes` each that the rest of the body can hold.
    bool Count(uint32_t& n, size_t itemBytes) { return Word(n) && n <= (m_Bytes.size() - m_At) / itemBytes; }
    bool AtEnd() const { return m_At == m_Bytes.size(); }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_At = 0;
};

// The list WriteNamed wrote; its count is checked against the bytes left (a name's length and a number
// at the least per item) before the list is made.
template <class Item>
bool ReadNamed(MessageReader& in, std::vector<Item>& items, int Item::*number)
{
    uint32_t n = 0;
    if (!in.Count(n, 8))
        return false;
    items.resize(n);
    for (Item& item : items) {
        uint32_t value = 0;
        if (!in.Text(item.name) || !in.Word(value))
            return false;
        item.*number = int(value);
    }
    return true;
}

bool DecodeAnswer(const std::vector<uint8_t>& body, FrontEndResult& r)
{
    MessageReader in(body);
    uint32_t ok = 0, n = 0;
    if (!in.Word(ok) || ok > 1 || !in.Text(r.log) || !in.Count(n, 4))
        return false;
    r.ok = ok == 1;
    r.spirv.resize(n);
    for (uint32_t& word : r.spirv)
        in.Word(word);
    return ReadNamed(in, r.globals.samplers, &DeclaredGlobals::Sampler::reg)
        && ReadNamed(in, r.globals.constants, &DeclaredGlobals::Constant::offset) && in.AtEnd();
}

struct Request {
    ShaderCompilerFault fault = ShaderCompilerFault::None;
    int idleMs = 0; // how long to wait for the next request
    EShLanguage stage = EShLangVertex;
    std::string text, name, entryPoint;
};

std::vector<uint8_t> EncodeRequest(const Request& r)
{
    MessageWriter w(kRequestMagic);
    w.Word(uint32_t(r.fault));
    w.Word(uint32_t(r.idleMs));
    w.Word(uint32_t(r.stage));
    w.Text(r.text);
    w.Text(r.name);
    w.Text(r.entryPoint);
    return w.Finish();
}

bool DecodeRequest(const std::vector<uint8_t>& body, Request& r)
{
    MessageReader in(body);
    uint32_t fault = 0, idleMs = 0, stage = 0;
    if (!in.Word(fault) || !in.Word(idleMs) || !in.Word(stage) || !in.Text(r.text) || !in.Text(r.name) || !in.Text(r.entryPoint))
        return false;
    r.fault = ShaderCompilerFault(fault);
    r.idleMs = int(std::min<uint32_t>(idleMs, std::numeric_limits<int>::max()));
    r.stage = EShLanguage(stage);
    return in.AtEnd();
}

// Faults that tests can ask of the next compile (ShaderCompilerTesting.h), and the time limit.
std::atomic<int> g_NextFault { int(ShaderCompilerFault::None) };
std::atomic<int> g_TimeLimitMs { 0 };
constexpr int kDefaultTimeLimitMs = 30000;

using Deadline = std::chrono::steady_clock::time_point;

std::string Duration(int milliseconds)
{
    return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
}

int MillisecondsLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

// Waits until the socket can be read (or has ended), or written, before the deadline; false on a timeout,
// which sets `timedOut`, or an error.
bool Ready(int fd, short events, Deadline deadline, bool& timedOut)
{
    for (;;) {
        pollfd p { fd, events, 0 };
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0) {
            timedOut = true;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

// Reads exactly `size` bytes before the deadline.
bool ReadExactly(int fd, uint8_t* data, size_t size, Deadline deadline, bool& timedOut)
{
    while (size > 0) {
        if (!Ready(fd, POLLIN, deadline, timedOut))
            return false;
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Sends all bytes before the deadline. A peer gone away is a failed send, never SIGPIPE.
bool SendAll(int fd, const uint8_t* data, size_t size, Deadline deadline, bool& timedOut)
{
    while (size > 0) {
        if (!Ready(fd, POLLOUT, deadline, timedOut))
            return false;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// One message: its header checked, then its body.
bool ReadMessage(int fd, uint32_t magic, uint32_t maxBytes, std::vector<uint8_t>& body, Deadline deadline,
                 bool& timedOut)
{
    uint32_t header[2] = {};
    if (!ReadExactly(fd, reinterpret_cast<uint8_t*>(header), sizeof header, deadline, timedOut) || header[0] != magic
        || header[1] > maxBytes)
        return false;
    body.resize(header[1]);
    return ReadExactly(fd, body.data(), body.size(), deadline, timedOut);
}

// How long the compiler process waits for a request before it ends (which is its exit status then): the
// pages this process changes after the fork stay with it as long as it lives, so it lives no longer than
// a burst of compiles needs.
constexpr int kDefaultIdleMs = 10000;
constexpr int kIdleExit = 6;
std::atomic<int> g_IdleMs { 0 };

// The compiler process: it runs nothing but the front end, one request after another, until this process
// closes its end or no request comes for a while. A crash is to end it by its signal, without the crash handlers it was forked with (a
// sanitizer's report or a fuzzer's finding), and without a core file; the death of the thread that made it
// ends it as well.
[[noreturn]] void ServeCompiles(int fd, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(5);
    for (int sig : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS })
        ::signal(sig, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (&__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);

    const Deadline never = std::chrono::steady_clock::time_point::max();
    int idleMs = kDefaultIdleMs;
    for (;;) {
        std::vector<uint8_t> body;
        Request request;
        bool timedOut = false;
        if (!Ready(fd, POLLIN, std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs), timedOut))
            ::_exit(kIdleExit);
        if (!ReadMessage(fd, kRequestMagic, kMaxRequestBytes, body, never, timedOut) || !DecodeRequest(body, request))
            ::_exit(0); // this process's end closed
        idleMs = request.idleMs;
        std::vector<uint8_t> answer;
        bool last = false; // a damaged answer is the process's last
        switch (request.fault) {
        case ShaderCompilerFault::Crash:
            ::raise(SIGSEGV);
            ::_exit(1);
        case ShaderCompilerFault::Exit:
            ::_exit(3);
        case ShaderCompilerFault::Hang:
            for (;;)
                ::pause();
        case ShaderCompilerFault::ShortAnswer:
            answer = EncodeAnswer({});
            answer.resize(answer.size() - 2);
            last = true;
            break;
        case ShaderCompilerFault::OversizedAnswer:
            answer = { 0x54, 0x53, 0x43, 0x52, 0xF0, 0xFF, 0xFF, 0xFF };
            last = true;
            break;
        case ShaderCompilerFault::GarbledAnswer: // a log longer than the body
            answer = EncodeAnswer({});
            answer[12] = 0xFF;
            last = true;
            break;
        default:
            try {
                answer = EncodeAnswer(RunFrontEnd(request.text, request.name, request.entryPoint.c_str(), request.stage));
            } catch (...) {
                ::_exit(2);
            }
            break;
        }
        if (!SendAll(fd, answer.data(), answer.size(), never, timedOut))
            ::_exit(4);
        if (last)
            ::_exit(0);
    }
}

// The address sanitizer's runtime here does not hold its allocator's locks across fork: a child forked while
// another thread is inside malloc may wait for that thread's lock forever. Built with it (the sanitizer
// test builds), a process with threads of its own runs the front end in-process; the fuzz targets keep the
// child, their one other thread (libFuzzer's memory watch) never allocating.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !__has_feature(coverage_sanitizer)
#define TARVIK_FORK_NEEDS_ONE_THREAD 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TARVIK_FORK_NEEDS_ONE_THREAD 1
#endif

bool ForkIsSafe()
{
#ifdef TARVIK_FORK_NEEDS_ONE_THREAD
    std::error_code error;
    auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
    return !error && std::distance(tasks, std::filesystem::directory_iterator()) == 1;
#else
    return true;
#endif
}

// The compiler process of this process, made at the first compile that needs one; after a failure it is
// gone and the next compile makes another. A forked copy of this process forgets the one it inherited; at
// exit the process is ended and waited for.
struct CompilerProcess {
    pid_t owner = 0;
    pid_t pid = -1;
    int fd = -1;
    ~CompilerProcess()
    {
        if (owner != ::getpid() || pid < 0)
            return;
        ::close(fd);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};
CompilerProcess g_Compiler;

bool StartCompilerProcess(std::string& failure)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        failure = std::string("could not start: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        failure = std::string("could not start: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ServeCompiles(fds[1], parent);
    }
    ::close(fds[1]);
    g_Compiler.pid = pid;
    g_Compiler.fd = fds[0];
    return true;
}

// Ends the compiler process, unless it has ended by itself, and gives how it ended (-1 when unknown);
// `killed` tells that it was ended here.
int EndCompilerProcess(bool& killed)
{
    ::close(g_Compiler.fd);
    int status = 0;
    pid_t waited = ::waitpid(g_Compiler.pid, &status, WNOHANG);
    killed = waited == 0;
    if (killed) {
        ::kill(g_Compiler.pid, SIGKILL);
        do
            waited = ::waitpid(g_Compiler.pid, &status, 0);
        while (waited < 0 && errno == EINTR);
    }
    g_Compiler.pid = -1;
    g_Compiler.fd = -1;
    return waited > 0 ? status : -1;
}

// Runs the front end in the compiler process and takes its answer. A process that cannot be started,
// crashes, exits, hangs past the time limit or answers with damaged bytes gives false and the reason.
bool FrontEndInChild(const std::string& compiled, const std::string& name, LPCSTR entryPoint, EShLanguage stage,
                     FrontEndResult& result, std::string& failure)
{
    // One compile at a time: the compiler process is a copy of this thread alone, which must hold no lock
    // of glslang's.
    static std::mutex one;
    std::lock_guard<std::mutex> lock(one);
    PrepareFrontEnd();
    const auto fault = ShaderCompilerFault(g_NextFault.exchange(int(ShaderCompilerFault::None)));
    if (fault == ShaderCompilerFault::None && !ForkIsSafe()) {
        result = RunFrontEnd(compiled, name, entryPoint, stage);
        return true;
    }
    const int limitMs = g_TimeLimitMs.load() > 0 ? g_TimeLimitMs.load() : kDefaultTimeLimitMs;

    if (g_Compiler.owner != ::getpid()) {
        if (g_Compiler.pid > 0)
            ::close(g_Compiler.fd);
        g_Compiler.owner = ::getpid();
        g_Compiler.pid = -1;
        g_Compiler.fd = -1;
    }
    // A process that has ended since the last compile (idle, or the thread that made it gone) is replaced;
    // so is one that ended idle just as this request came.
    for (int attempt = 0;; ++attempt) {
        if (g_Compiler.pid > 0 && ::waitpid(g_Compiler.pid, nullptr, WNOHANG) != 0) {
            ::close(g_Compiler.fd);
            g_Compiler.pid = -1;
            g_Compiler.fd = -1;
        }
        if (g_Compiler.pid < 0 && !StartCompilerProcess(failure))
            return false;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        bool timedOut = false;
        const int idleMs = g_IdleMs.load() > 0 ? g_IdleMs.load() : kDefaultIdleMs;
        const std::vector<uint8_t> request = EncodeRequest({ fault, idleMs, stage, compiled, name, entryPoint });
        std::vector<uint8_t> body;
        if (SendAll(g_Compiler.fd, request.data(), request.size(), deadline, timedOut)
            && ReadMessage(g_Compiler.fd, kAnswerMagic, kMaxAnswerBytes, body, deadline, timedOut)
            && DecodeAnswer(body, result))
            return true;

        bool killed = false;
        const int status = EndCompilerProcess(killed);
        if (timedOut)
            failure = "no answer within " + Duration(limitMs);
        else if (status >= 0 && WIFSIGNALED(status) && !(killed && WTERMSIG(status) == SIGKILL))
            failure = "signal " + std::to_string(WTERMSIG(status));
        else if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kIdleExit && attempt == 0)
            continue;
        else if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            failure = "exit status " + std::to_string(WEXITSTATUS(status));
        else
            failure = "damaged answer";
        return false;
    }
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
    std::string redeclared;
    int redeclaredLine = 0;
    if (GlobalRedeclaredWithOtherType(source, redeclared, redeclaredLine)) {
        if (errors)
            *errors = TextBuffer(name + "(" + std::to_string(redeclaredLine) + "): error X3003: redefinition of '"
                                 + redeclared + "'\n");
        return E_FAIL;
    }

    // glslang runs in a child process: a crash or a hang of its own on a damaged file ends that process,
    // and this one reports it as a failed compile.
    FrontEndResult front;
    std::string failure;
    if (!FrontEndInChild(WithoutEffectSyntax(source), name, entryPoint, stage, front, failure)) {
        if (errors)
            *errors = TextBuffer(name + ": error: the shader compiler failed (" + failure + ")\n");
        return E_FAIL;
    }
    if (front.ok)
        AssignRegisters(front.spirv, front.globals);
    if (!front.log.empty() && errors)
        *errors = TextBuffer(front.log);
    if (!front.ok)
        return E_FAIL;
    if (code)
        *code = WordBuffer(Frame(std::move(front.spirv), pixel));
    return S_OK;
}

} // namespace

void FailNextShaderCompile(ShaderCompilerFault fault)
{
    g_NextFault = int(fault);
}

void SetShaderCompileTimeLimit(int milliseconds)
{
    g_TimeLimitMs = milliseconds;
}

void SetShaderCompilerIdleLimit(int milliseconds)
{
    g_IdleMs = milliseconds;
}

HRESULT D3DXCompileShader(const char* source, UINT sourceLength, const D3DXMACRO*, ID3DXInclude*, LPCSTR entryPoint,
                          LPCSTR profile, DWORD, ID3DXBuffer** code, ID3DXBuffer** errors, ID3DXConstantTable** table)
{
    if (table)
        *table = nullptr;
    if (!source)
        return D3DERR_INVALIDCALL;
    return Compile(std::string(source, sourceLength), "memory", entryPoint, profile, code, errors);
}

UINT HostShaderCodeSize(const void* code, UINT availableBytes)
{
    const size_t words = ShaderContainerWords(static_cast<const uint32_t*>(code), availableBytes / 4);
    return UINT(words * 4);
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
