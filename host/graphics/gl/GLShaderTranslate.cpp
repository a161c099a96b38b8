// Compiled shader code to GLSL. The SPIR-V of the container is cross-compiled by SPIRV-Cross to GLSL 3.30
// and renamed so that the stages meet by semantic:
//   - the $Global constant block becomes `uniform vec4 hVSC[N]` / `hPSC[N]`: the device's register files;
//   - samplers become `hS<n>` for register s<n>, bound to texture unit n;
//   - vertex inputs become `hA_<SEMANTIC>` at the attribute location of their semantic;
//   - varyings become plain globals `hR_<SEMANTIC>` of the shader's own type, copied from or to the
//     vec4 interface variables `hV_<SEMANTIC>` by the main function added when the stages are paired, so
//     a vertex output and a pixel input of different widths still meet, and an input no vertex stage
//     writes reads a default;
//   - pixel outputs COLORn become `hO_COLORn` at location n.
// The shader's own main function is renamed `hEntry`.
#include <regex>
#include <sstream>

#include <spirv-tools/libspirv.hpp>
#include <spirv_cross/spirv_glsl.hpp>

#include "host/graphics/gl/GLInternal.h"

namespace host::gl {

namespace {

const char* UsageName(uint32_t usage)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION: return "POSITION";
    case D3DDECLUSAGE_BLENDWEIGHT: return "BLENDWEIGHT";
    case D3DDECLUSAGE_BLENDINDICES: return "BLENDINDICES";
    case D3DDECLUSAGE_NORMAL: return "NORMAL";
    case D3DDECLUSAGE_PSIZE: return "PSIZE";
    case D3DDECLUSAGE_TEXCOORD: return "TEXCOORD";
    case D3DDECLUSAGE_TANGENT: return "TANGENT";
    case D3DDECLUSAGE_BINORMAL: return "BINORMAL";
    case D3DDECLUSAGE_COLOR: return "COLOR";
    case kShaderUsagePixelPosition: return "VPOS";
    default: return "USAGE";
    }
}

const ShaderVarying* FindByLocation(const std::vector<ShaderVarying>& list, uint32_t location)
{
    for (const auto& v : list)
        if (v.location == location)
            return &v;
    return nullptr;
}

std::string Widen(const Varying& v, const std::string& name)
{
    switch (v.components) {
    case 1: return "vec4(" + name + ", 0.0, 0.0, 1.0)";
    case 2: return "vec4(" + name + ", 0.0, 1.0)";
    case 3: return "vec4(" + name + ", 1.0)";
    default: return name;
    }
}

std::string Narrow(const Varying& v, const std::string& name)
{
    switch (v.components) {
    case 1: return name + ".x";
    case 2: return name + ".xy";
    case 3: return name + ".xyz";
    default: return name;
    }
}

// What an input reads when the vertex stage does not write it.
std::string DefaultFor(const Varying& v)
{
    return v.usage == D3DDECLUSAGE_COLOR ? "vec4(1.0)" : "vec4(0.0, 0.0, 0.0, 1.0)";
}

// The orientation, depth and pixel-centre conversion every vertex stage ends with.
std::string PositionFixup(bool legacy)
{
    std::string s = "    gl_Position.xy += hFix.xy * gl_Position.w;\n";
    if (legacy)
        s += "    gl_Position.y = -gl_Position.y;\n"
             "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    return s;
}

} // namespace

std::string Varying::Name() const { return std::string(UsageName(usage)) + std::to_string(index); }

int AttributeLocation(uint32_t usage, uint32_t index)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION: return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_NORMAL: return index < 3 ? int(1 + index) : -1;
    case D3DDECLUSAGE_TEXCOORD: return index < 8 ? int(4 + index) : -1;
    case D3DDECLUSAGE_COLOR: return index < 2 ? int(12 + index) : -1;
    case D3DDECLUSAGE_TANGENT: return index == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL: return index == 0 ? 15 : -1;
    default: return -1;
    }
}

std::string SignatureOf(const std::vector<Varying>& varyings)
{
    std::string s;
    for (const auto& v : varyings)
        s += v.Name() + ":" + std::to_string(v.components) + ";";
    return s;
}

// SPIRV-Cross trusts the module it is given; code from a file is checked by the validator first. The id
// bound is held to the module's size as well (every id is defined by an instruction of two words or
// more), since SPIRV-Cross makes room for every id below it.
static bool ValidSpirv(const std::vector<uint32_t>& spirv, std::string& error)
{
    if (spirv.size() < 5 || spirv[3] > spirv.size()) {
        error = "SPIR-V header damaged";
        return false;
    }
    spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_0);
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t& position, const char* text) {
        if (error.empty())
            error = "SPIR-V invalid at word " + std::to_string(position.index) + ": " + text;
    });
    spvtools::ValidatorOptions options;
    const bool valid = tools.Validate(spirv.data(), spirv.size(), options);
    if (!valid && error.empty())
        error = "SPIR-V invalid";
    return valid;
}

TranslatedShader TranslateShader(const ShaderContainer& container)
{
    TranslatedShader out;
    const bool pixel = container.pixel;
    if (!ValidSpirv(container.spirv, out.error))
        return out;
    try {
        spirv_cross::CompilerGLSL glsl(container.spirv);
        const spirv_cross::ShaderResources resources = glsl.get_shader_resources();

        // The constant registers.
        const char* constants = pixel ? "hPSC" : "hVSC";
        for (const auto& block : resources.uniform_buffers) {
            const auto& type = glsl.get_type(block.base_type_id);
            const size_t bytes = glsl.get_declared_struct_size(type);
            out.constantCount = std::max(out.constantCount, uint32_t((bytes + 15) / 16));
            glsl.flatten_buffer_block(block.id);
            glsl.set_name(block.id, constants);
            glsl.set_name(block.base_type_id, constants);
        }

        // Samplers by register.
        for (const auto& image : resources.sampled_images) {
            const uint32_t binding = glsl.get_decoration(image.id, spv::DecorationBinding);
            glsl.set_name(image.id, "hS" + std::to_string(binding));
            if (binding < 32)
                out.samplerMask |= 1u << binding;
        }
        if (!resources.separate_images.empty()) {
            glsl.build_dummy_sampler_for_combined_images();
            glsl.build_combined_image_samplers();
            for (const auto& combined : glsl.get_combined_image_samplers()) {
                const uint32_t binding = glsl.get_decoration(combined.image_id, spv::DecorationBinding);
                glsl.set_name(combined.combined_id, "hS" + std::to_string(binding));
                if (binding < 32)
                    out.samplerMask |= 1u << binding;
            }
        }

        // Inputs and outputs by semantic.
        auto varyingOf = [&](const spirv_cross::Resource& r, const ShaderVarying& known) {
            Varying v;
            v.usage = known.usage;
            v.index = known.usageIndex;
            v.components = std::max(1u, std::min(4u, glsl.get_type(r.base_type_id).vecsize));
            return v;
        };
        for (const auto& input : resources.stage_inputs) {
            const uint32_t location = glsl.get_decoration(input.id, spv::DecorationLocation);
            const ShaderVarying* known = FindByLocation(container.inputs, location);
            if (!known) {
                glsl.set_name(input.id, "hUnfed" + std::to_string(input.id));
                continue;
            }
            const Varying v = varyingOf(input, *known);
            if (!pixel) {
                glsl.set_name(input.id, "hA_" + v.Name());
                const int at = AttributeLocation(v.usage, v.index);
                if (at >= 0)
                    glsl.set_decoration(input.id, spv::DecorationLocation, uint32_t(at));
                else
                    glsl.unset_decoration(input.id, spv::DecorationLocation);
            } else {
                glsl.set_name(input.id, "hR_" + v.Name());
                glsl.unset_decoration(input.id, spv::DecorationLocation);
                if (v.usage == kShaderUsagePixelPosition)
                    out.pixelPosition = v.components;
                else
                    out.varyings.push_back(v);
            }
        }
        for (const auto& output : resources.stage_outputs) {
            const uint32_t location = glsl.get_decoration(output.id, spv::DecorationLocation);
            const ShaderVarying* known = FindByLocation(container.outputs, location);
            if (!known)
                continue;
            const Varying v = varyingOf(output, *known);
            if (!pixel) {
                glsl.set_name(output.id, "hR_" + v.Name());
                glsl.unset_decoration(output.id, spv::DecorationLocation);
                out.varyings.push_back(v);
            } else {
                glsl.set_name(output.id, "hO_" + v.Name());
                glsl.set_decoration(output.id, spv::DecorationLocation, v.usage == D3DDECLUSAGE_COLOR ? v.index : 0);
            }
        }

        spirv_cross::CompilerGLSL::Options options;
        options.version = 330;
        options.es = false;
        options.enable_420pack_extension = false;
        options.vulkan_semantics = false;
        glsl.set_common_options(options);
        std::string text = glsl.compile();

        // The entry becomes a function the added main calls.
        const std::string entry = "void main()";
        const size_t at = text.find(entry);
        if (at == std::string::npos || text.find(entry, at + 1) != std::string::npos) {
            out.error = "no single entry point";
            return out;
        }
        text.replace(at, entry.size(), "void hEntry()");

        // Varyings become globals of the shader's own type.
        static const std::regex declaration(
            R"(^(?:layout\([^)]*\) )?(?:(?:flat|noperspective|centroid|sample|smooth) )*(?:in|out) (\w+ hR_\w+;)$)");
        std::istringstream lines(text);
        std::string line, body;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_match(line, m, declaration))
                body += m[1].str() + "\n";
            else
                body += line + "\n";
        }
        out.body = std::move(body);
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = e.what();
        out.ok = false;
    }
    return out;
}

std::string VertexShaderMain(const std::vector<Varying>& outputs, const std::vector<Varying>& pixelInputs, bool legacy)
{
    std::string s = "\nuniform vec4 hFix;\n";
    for (const auto& in : pixelInputs)
        s += "out vec4 hV_" + in.Name() + ";\n";
    s += "void main()\n{\n    hEntry();\n";
    for (const auto& in : pixelInputs) {
        const Varying* written = nullptr;
        for (const auto& o : outputs)
            if (o.usage == in.usage && o.index == in.index)
                written = &o;
        std::string value = written ? Widen(*written, "hR_" + written->Name()) : DefaultFor(in);
        // Colours leave the vertex stage clamped to 0..1.
        if (in.usage == D3DDECLUSAGE_COLOR)
            value = "clamp(" + value + ", 0.0, 1.0)";
        s += "    hV_" + in.Name() + " = " + value + ";\n";
    }
    s += PositionFixup(legacy) + "}\n";
    return s;
}

std::string PixelShaderMain(const std::vector<Varying>& inputs, uint32_t pixelPosition)
{
    std::string s = "\n";
    for (const auto& in : inputs)
        s += "in vec4 hV_" + in.Name() + ";\n";
    s += "void main()\n{\n";
    // VPOS: the pixel's column and row, whole numbers at the platform's pixel centres.
    switch (pixelPosition) {
    case 0: break;
    case 1: s += "    hR_VPOS0 = gl_FragCoord.x - 0.5;\n"; break;
    case 2: s += "    hR_VPOS0 = gl_FragCoord.xy - vec2(0.5);\n"; break;
    case 3: s += "    hR_VPOS0 = vec3(gl_FragCoord.xy - vec2(0.5), 0.0);\n"; break;
    default: s += "    hR_VPOS0 = vec4(gl_FragCoord.xy - vec2(0.5), 0.0, 0.0);\n"; break;
    }
    for (const auto& in : inputs)
        s += "    hR_" + in.Name() + " = " + Narrow(in, "hV_" + in.Name()) + ";\n";
    s += "    hEntry();\n}\n";
    return s;
}

std::vector<Varying> FixedPixelInputs()
{
    return { { D3DDECLUSAGE_TEXCOORD, 0, 4 }, { D3DDECLUSAGE_COLOR, 0, 4 } };
}

// The fixed-function vertex stage: position times world, view and projection; no lights are ever
// enabled, so a lit vertex takes the material's emissive colour plus the ambient light, with the alpha of
// its diffuse colour (the vertex's, else the material's); an unlit vertex takes its diffuse colour (white
// without one). Texture coordinates pass through; without any they read (0, 0).
std::string FixedVertexShader(const std::vector<Varying>& pixelInputs, bool legacy)
{
    std::string s = "#version 330\n"
                    "layout(location = 0) in vec4 hA_POSITION0;\n"
                    "layout(location = 4) in vec4 hA_TEXCOORD0;\n"
                    "layout(location = 12) in vec4 hA_COLOR0;\n"
                    "uniform mat4 hWVP;\n"
                    "uniform vec4 hLit;  // emissive + ambient, material diffuse alpha\n"
                    "uniform vec4 hMode; // x: lighting, y: the vertex has a diffuse colour\n"
                    "uniform vec4 hFix;\n";
    for (const auto& in : pixelInputs)
        s += "out vec4 hV_" + in.Name() + ";\n";
    s += "void main()\n{\n"
         "    vec4 diffuse = hMode.y > 0.5 ? hA_COLOR0 : vec4(1.0);\n"
         "    vec4 colour = hMode.x > 0.5 ? vec4(hLit.rgb, hMode.y > 0.5 ? hA_COLOR0.a : hLit.a) : diffuse;\n";
    for (const auto& in : pixelInputs) {
        std::string value = DefaultFor(in);
        if (in.usage == D3DDECLUSAGE_COLOR && in.index == 0)
            value = "clamp(colour, 0.0, 1.0)";
        else if (in.usage == D3DDECLUSAGE_COLOR && in.index == 1)
            value = "vec4(0.0)";
        else if (in.usage == D3DDECLUSAGE_TEXCOORD && in.index == 0)
            value = "vec4(hA_TEXCOORD0.xy, 0.0, 1.0)";
        s += "    hV_" + in.Name() + " = " + value + ";\n";
    }
    s += "    gl_Position = hWVP * vec4(hA_POSITION0.xyz, 1.0);\n" + PositionFixup(legacy) + "}\n";
    return s;
}

// The fixed-function pixel stage, one for each case rather than a test per pixel: with a texture on
// stage 0 it modulates the colour with the texture and takes the texture's alpha; without one the colour
// passes through.
std::string FixedPixelShader(bool textured)
{
    std::string s = "#version 330\n"
                    "in vec4 hV_TEXCOORD0;\n"
                    "in vec4 hV_COLOR0;\n";
    if (textured)
        s += "uniform sampler2D hS0;\n";
    s += "layout(location = 0) out vec4 hO_COLOR0;\n"
         "void main()\n{\n";
    if (textured)
        s += "    vec4 t = texture(hS0, hV_TEXCOORD0.xy);\n"
             "    hO_COLOR0 = vec4(t.rgb * hV_COLOR0.rgb, t.a);\n";
    else
        s += "    hO_COLOR0 = hV_COLOR0;\n";
    return s + "}\n";
}

} // namespace host::gl
