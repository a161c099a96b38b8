// Fonts: fontconfig finds the face, FreeType rasterises glyphs into an 8-bit coverage atlas that the font
// owns, and the device draws the placed glyphs (IDirect3DDevice9::HostDrawText).
#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/core/Text.h"

#include "host/graphics/D3DX9.h"

namespace host {
namespace {

// Turns a face name and height into a font object that lays out UTF-16 text and hands the device a
// list of textured rectangles. D3DXCreateFontW picks a font file through fontconfig, opens and
// sizes it with FreeType, and passes both handles to Font, which frees them. DrawTextW splits the
// text into lines, has GlyphFor rasterise glyphs not met before into the atlas, where Place finds
// them room, and then positions them. The glyph cache and the atlas grow together over the font's
// life, so texture coordinates are worked out afresh in each draw.
constexpr const char* kDefaultFace = "Liberation Sans";
constexpr UINT kAtlasWidth = 512;
constexpr UINT kMaxAtlasHeight = 4096;

// Atomic, so fonts made on different threads still get different ids.
std::atomic<uint64_t> g_NextAtlasId { 1 };

bool SameName(const char* a, const char* b)
{
    // The loop stops at the end of the shorter name, so the final comparison is true only when
    // both ended together: "Arial" does not equal "Arial Black". The casts keep bytes above 127
    // from reaching tolower as negative values.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A font file can hold several faces; the index tells FreeType which one to open.
struct FontFile {
    std::string path;
    int index = 0;
};

// The font configuration of the process, loaded on first use and freed at exit.
FcConfig* FontConfiguration()
{
    struct Holder {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~Holder()
        {
            if (config)
                FcConfigDestroy(config);
        }
    };
    static Holder holder;
    return holder.config;
}

// The best font for the face; a face that the system does not have becomes the default face.
bool FindFontFile(const std::string& face, UINT weight, bool italic, FontFile& out)
{
    FcConfig* config = FontConfiguration();
    if (!config)
        return false;
    // fontconfig answers with its nearest font even for a family it does not have. With
    // requireFamily the answer counts only if one of its family names is the one asked for.
    auto match = [&](const std::string& family, bool requireFamily) -> bool {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, weight == 0 ? FC_WEIGHT_REGULAR : FcWeightFromOpenType(int(weight)));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions must come before FcFontMatch, which expects a pattern with the
        // configured rules and defaults filled in.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found)
            return false;
        bool ok = !requireFamily;
        FcChar8* name = nullptr;
        for (int i = 0; requireFamily && FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (SameName(reinterpret_cast<const char*>(name), family.c_str()))
                ok = true;
        FcChar8* file = nullptr;
        int index = 0;
        if (ok && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            // The file string belongs to the pattern, so it is copied before the pattern is
            // destroyed.
            out.path = reinterpret_cast<const char*>(file);
            out.index = index;
        } else {
            ok = false;
        }
        FcPatternDestroy(found);
        return ok;
    };
    // The order matters: the exact face, then the default face, and only then whatever fontconfig
    // thinks nearest, for a system without the default face.
    return match(face, true) || match(kDefaultFace, true) || match(face, false);
}

struct Glyph {
    bool present = false;
    UINT x = 0, y = 0, width = 0, height = 0; // place in the atlas
    INT left = 0, top = 0;                   // bitmap offset from the pen on the baseline (top: up)
    INT advance = 0;
};

// The ascent within a line: the face's share of the line above the baseline, so that ascent and descent
// together fill the line exactly, as with the platform's fonts (rounded separately, the two can take one
// pixel more than the line, and the lowest row of descenders and underscores falls outside the text's box).
INT AscentOf(FT_Face face, INT lineHeight)
{
    const long ascender = face->ascender, descender = face->descender < 0 ? -face->descender : face->descender;
    // A face without usable design metrics gets its scaled ascender instead, rounded from 1/64
    // pixels.
    if (ascender <= 0 || ascender + descender <= 0)
        return INT((face->size->metrics.ascender + 32) >> 6);
    // Integer rounding to the nearest pixel. With a line of 18, ascender 1800 and descender 600
    // this is (64800 + 2400) / 4800 = 14, which leaves 4 rows for the descent.
    return INT((2 * long(lineHeight) * ascender + (ascender + descender)) / (2 * (ascender + descender)));
}

class Font final : public RefCounted<ID3DXFont> {
public:
    Font(IDirect3DDevice9* device, FT_Library library, FT_Face face, INT lineHeight)
        : m_Device(device)
        , m_Library(library)
        , m_Face(face)
        , m_LineHeight(lineHeight)
        , m_Ascent(AscentOf(face, lineHeight))
        , m_AtlasId(g_NextAtlasId++)
    {
        // The font keeps its device alive until the destructor releases it.
        m_Device->AddRef();
        m_Atlas.assign(size_t(kAtlasWidth) * m_AtlasHeight, 0);
    }

    ~Font() override
    {
        // The face goes first: closing the library destroys the faces still open in it, and the
        // handle would then dangle.
        FT_Done_Face(m_Face);
        FT_Done_FreeType(m_Library);
        m_Device->Release();
    }

    INT DrawTextW(ID3DXSprite* sprite, LPCWSTR text, INT count, RECT* rect, DWORD format, D3DCOLOR color) override
    {
        if (!text || !rect)
            return 0;
        size_t length = 0;
        if (count < 0)
            while (text[length])
                ++length;
        else
            length = size_t(count);

        // Lines of code points.
        std::vector<std::vector<uint32_t>> lines(1);
        for (size_t i = 0; i < length; ++i) {
            uint32_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. A surrogate without its partner passes through as it is.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            // In single-line mode LF falls to the second test, which drops it along with the other
            // control characters, CR and tab included.
            if (c == u'\n' && !(format & DT_SINGLELINE))
                lines.emplace_back();
            else if (c >= 0x20)
                lines.back().push_back(c);
        }

        // There is at least one line, so empty text still measures one line height.
        const INT total = INT(lines.size()) * m_LineHeight;
        const INT rectWidth = rect->right - rect->left, rectHeight = rect->bottom - rect->top;
        INT top = rect->top;
        if (format & DT_VCENTER)
            top = rect->top + (rectHeight - total) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - total;

        RECT clip = *rect;
        if (format & DT_NOCLIP)
            clip = { -0x40000000, -0x40000000, 0x40000000, 0x40000000 };

        // Rasterise every glyph first: a growing atlas changes the coordinates of the glyphs placed before.
        for (const auto& line : lines)
            for (uint32_t c : line)
                GlyphFor(c);

        std::vector<HostGlyphQuad> quads;
        for (size_t l = 0; l < lines.size(); ++l) {
            INT width = 0;
            // The width is the sum of the advances, the same steps the pen takes below, so centred
            // and right-aligned lines agree with the drawing.
            for (uint32_t c : lines[l])
                width += GlyphFor(c).advance;
            INT pen = rect->left;
            if (format & DT_CENTER)
                pen = rect->left + (rectWidth - width) / 2;
            else if (format & DT_RIGHT)
                pen = rect->right - width;
            const INT baseline = top + INT(l) * m_LineHeight + m_Ascent;
            for (uint32_t c : lines[l]) {
                const Glyph& g = GlyphFor(c);
                // A space has an advance but no bitmap: it moves the pen and adds no quad.
                if (g.present && g.width && g.height) {
                    HostGlyphQuad q;
                    q.x = pen + g.left;
                    // The glyph's top counts upwards from the baseline while y counts downwards:
                    // baseline 112 and top 11 put the first row at 101.
                    q.y = baseline - g.top;
                    q.width = INT(g.width);
                    q.height = INT(g.height);
                    // Only quads wholly outside the clip are dropped; one that straddles an edge
                    // is kept at full size, and the clip rect goes along with the draw.
                    if (q.x < clip.right && q.y < clip.bottom && q.x + q.width > clip.left && q.y + q.height > clip.top) {
                        q.u0 = float(g.x) / float(kAtlasWidth);
                        q.v0 = float(g.y) / float(m_AtlasHeight);
                        q.u1 = float(g.x + g.width) / float(kAtlasWidth);
                        q.v1 = float(g.y + g.height) / float(m_AtlasHeight);
                        quads.push_back(q);
                    }
                }
                pen += g.advance;
            }
        }

        // The copy supplies a terminating zero, which text given with a count need not have.
        const std::u16string recorded(text, length);
        HostTextDraw draw {};
        draw.Text = recorded.c_str();
        draw.Format = format;
        draw.Rect = *rect;
        draw.Clip = clip;
        draw.Color = color;
        // The text, atlas and quad pointers lead into locals and the font's own storage, so they
        // hold only for the duration of the call.
        draw.Atlas = m_Atlas.data();
        draw.AtlasWidth = kAtlasWidth;
        draw.AtlasHeight = m_AtlasHeight;
        draw.AtlasId = m_AtlasId;
        draw.AtlasVersion = m_AtlasVersion;
        draw.Quads = quads.data();
        draw.QuadCount = UINT(quads.size());
        if (FAILED(m_Device->HostDrawText(draw)))
            return 0;
        // Measured from the top of the rect, so the alignment offset is included: one 16-pixel
        // line centred in a rect 40 high returns 12 + 16 = 28.
        return (top - rect->top) + total;
    }

private:
    const Glyph& GlyphFor(uint32_t c)
    {
        auto it = m_Glyphs.find(c);
        // References into the map survive later insertions, so a caller may hold one while other
        // glyphs are added.
        if (it != m_Glyphs.end())
            return it->second;
        Glyph g;
        // A character the face lacks has index 0, the face's missing-glyph shape.
        const FT_UInt index = FT_Get_Char_Index(m_Face, c);
        if (FT_Load_Glyph(m_Face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_GlyphSlot slot = m_Face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            g.present = true;
            // Advances come in 1/64 pixels and are rounded: 612 becomes 644 >> 6 = 10.
            g.advance = INT((slot->advance.x + 32) >> 6);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // Place sets the size only on success, so a glyph without room keeps width 0: it still
            // advances the pen but is not drawn.
            if (bitmap.width && bitmap.rows && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && Place(bitmap.width, bitmap.rows, g)) {
                for (UINT row = 0; row < bitmap.rows; ++row) {
                    // A negative pitch means the bottom row is stored first, so the rows are read
                    // from the end to land top-down in the atlas.
                    const unsigned char* src = bitmap.pitch >= 0
                        ? bitmap.buffer + size_t(row) * size_t(bitmap.pitch)
                        : bitmap.buffer + size_t(bitmap.rows - 1 - row) * size_t(-bitmap.pitch);
                    std::memcpy(&m_Atlas[size_t(g.y + row) * kAtlasWidth + g.x], src, bitmap.width);
                }
                ++m_AtlasVersion;
            }
        }
        // Failed loads are cached too, with zero advance, and are not tried again.
        return m_Glyphs.emplace(c, g).first->second;
    }

    // Finds room in the atlas (rows of glyphs, one pixel apart); grows the atlas downwards when full.
    bool Place(UINT width, UINT height, Glyph& g)
    {
        if (width + 1 > kAtlasWidth)
            return false;
        // Starts a new row below the tallest glyph of this one. Pen 490 and width 30 need 521
        // columns, so with row height 14 the pen goes from y 1 to y 16.
        if (m_PenX + width + 1 > kAtlasWidth) {
            m_PenX = 1;
            m_PenY += m_RowHeight + 1;
            m_RowHeight = 0;
        }
        while (m_PenY + height + 1 > m_AtlasHeight) {
            if (m_AtlasHeight * 2 > kMaxAtlasHeight)
                return false;
            m_AtlasHeight *= 2;
            // The width is fixed, so growing appends rows and the pixels already placed keep their
            // offsets; only their v coordinates change.
            m_Atlas.resize(size_t(kAtlasWidth) * m_AtlasHeight, 0);
        }
        g.x = m_PenX;
        g.y = m_PenY;
        g.width = width;
        g.height = height;
        m_PenX += width + 1;
        m_RowHeight = std::max(m_RowHeight, height);
        return true;
    }

    IDirect3DDevice9* m_Device;
    FT_Library m_Library;
    FT_Face m_Face;
    INT m_LineHeight;
    INT m_Ascent;
    uint64_t m_AtlasId;
    uint64_t m_AtlasVersion = 1;
    // Set before the constructor body runs, which sizes the atlas from it.
    UINT m_AtlasHeight = 128;
    UINT m_PenX = 1, m_PenY = 1, m_RowHeight = 0;
    std::vector<uint8_t> m_Atlas;
    std::unordered_map<uint32_t, Glyph> m_Glyphs;
};

} // namespace

HRESULT D3DXCreateFontW(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, BOOL italic,
                        DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName,
                        ID3DXFont** font)
{
    if (!font)
        return D3DERR_INVALIDCALL;
    *font = nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;

    FontFile file;
    if (!FindFontFile(Utf16ToUtf8(faceName), weight, italic != FALSE, file))
        return D3DERR_NOTAVAILABLE;

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return E_FAIL;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) {
        FT_Done_FreeType(library);
        return D3DERR_NOTAVAILABLE;
    }

    // A positive height is the cell height (ascent + descent), a negative one the character height.
    const INT cell = height == 0 ? 16 : height;
    FT_Size_RequestRec request {};
    request.type = cell > 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType takes sizes in 1/64 pixels: 16 becomes 1024. The real-dimension request fits ascent
    // plus descent to it, the nominal one the em square.
    request.height = FT_Long(cell > 0 ? cell : -cell) * 64;
    if (FT_Request_Size(face, &request) != 0) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return E_FAIL;
    }
    // A character height says nothing of line spacing, so that comes from the scaled face. From
    // here on the font object owns the library and the face.
    const INT lineHeight = cell > 0 ? cell : INT((face->size->metrics.height + 32) >> 6);
    *font = new Font(device, library, face, lineHeight);
    return D3D_OK;
}

} // namespace host
