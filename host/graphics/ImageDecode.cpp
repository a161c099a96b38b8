/*
 * Turns PNG, JPEG, BMP and TGA files held in memory into 32-bit pixels with the top row first, or
 * reports just their size and whether they carry alpha. The public functions at the end choose a
 * reader by the leading bytes; TGA has no signature, so it is tried last on whatever the other
 * tests do not claim. PNG and JPEG go through libpng and libjpeg. BMP and TGA are parsed here in
 * two steps: a layout function checks the header against the file size, then a read function walks
 * the pixels relying on those checks. No state is kept between calls.
 */
#include "host/graphics/ImageDecode.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace host {
namespace {

// Pixels are handed out as 0xAARRGGBB values, which in memory are the bytes B, G, R, A: the decoders
// write that byte order straight into them.
static_assert(std::endian::native == std::endian::little, "pixels are written as B, G, R, A bytes");

// Arguments must be at most 255, or they spill into the neighbouring channel. Argb(0x12, 0x34,
// 0x56, 0xFF) gives 0xFF123456, stored as the bytes 56 34 12 FF.
uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// Pixels no image may exceed whatever texture it is meant for: 8192 x 8192.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// Built from single bytes, so `p` needs no alignment. The bounds are not tested here; the caller
// must have checked that the bytes exist.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1A\n", 8) == 0; }
bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsBmp(const uint8_t* d, size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; }

// --- PNG ------------------------------------------------------------------------------------------------

// The pixels into `width` x `height` rows of `pitch` bytes; false unless the file holds an image of that size.
bool ReadPngInto(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t* pixels, size_t pitch)
{
    png_image png;
    // The simplified libpng interface needs the struct zeroed and its version set before the first
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return false;
    // A mismatch is refused before a pixel is written. The upper limit on `pitch` is there because
    // libpng takes the stride as a signed 32-bit number.
    if (png.width != width || png.height != height || width == 0 || uint64_t(width) * height > kMaxPixels
        || pitch < size_t(width) * 4 || pitch > size_t(INT32_MAX)) {
        // Once the begin call has succeeded libpng holds memory, so a return before the finish
        // call has to release it.
        png_image_free(&png);
        return false;
    }
    // Setting the format after the header is read asks libpng to convert; a file without alpha
    // comes out with 255 in the fourth byte.
    png.format = PNG_FORMAT_BGRA;
    // The row stride counts components, which are bytes here. On failure libpng frees what it holds itself.
    return png_image_finish_read(&png, nullptr, pixels, png_int_32(pitch), nullptr) != 0;
}

// Without `image` this stops after the header and succeeds for a size that is not zero; the pixel
// limit then plays no part in the result.
bool ReadPng(const uint8_t* data, size_t size, ImageHeader& header, DecodedImage* image)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return false;
    // Taken before `format` is overwritten below, because until then it describes the file and
    // afterwards the requested output.
    header = { png.width, png.height, (png.format & PNG_FORMAT_FLAG_ALPHA) != 0 };
    if (!image || png.width == 0 || png.height == 0 || uint64_t(png.width) * png.height > kMaxPixels) {
        png_image_free(&png);
        return !image && png.width && png.height;
    }
    png.format = PNG_FORMAT_BGRA;
    image->width = png.width;
    image->height = png.height;
    // The stride of 0 passed to libpng below means tightly packed rows, which is how this vector
    // is sized.
    image->argb.resize(size_t(png.width) * png.height);
    // On failure libpng frees what it holds itself.
    return png_image_finish_read(&png, nullptr, image->argb.data(), 0, nullptr) != 0;
}

// --- JPEG -----------------------------------------------------------------------------------------------

struct JpegErrors {
    // Must stay the first member: libjpeg hands the callbacks a pointer to this manager, and they
    // cast it to JpegErrors to reach the other fields.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool cutShort;
};

// libjpeg requires that its error exit does not return. The jump lands at the setjmp in ReadJpeg,
// which cleans up and reports failure.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Warnings are passed over, except the one that the data ended early (libjpeg would fill the rest grey).
void JpegMessage(j_common_ptr info, int level)
{
    // A negative level is a warning; other levels are trace messages. Decoding goes on after the
    // flag is set, and ReadJpeg looks at it at the end.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegErrors*>(info->err)->cutShort = true;
}

// Reads the header, and with `pixels` the pixels too, into rows of `pitch` bytes for an image of `width` x
// `height`, which must be the header's. No object with a destructor lives in this function: libjpeg leaves
// it through longjmp on an error.
bool ReadJpeg(const uint8_t* data, size_t size, ImageHeader& header, uint8_t* pixels, uint32_t width, uint32_t height,
              size_t pitch)
{
    jpeg_decompress_struct info;
    // Zeroed before the setjmp, so that destroying the struct is harmless even if creating it is
    // what fails.
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    // This fills the manager with default handlers, so the two replacements must come after it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.emit_message = JpegMessage;
    errors.cutShort = false;
    // Returns 0 when first passed and 1 when JpegFail jumps back. It has to precede the libjpeg
    // calls that can fail, or the jump would have no valid target.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    header = { info.image_width, info.image_height, false };
    // A header-only call passes no pixels and zero sizes; it leaves here with success. With
    // pixels, this exit is a failure and nothing has been written.
    if (!pixels || info.image_width != width || info.image_height != height || pitch < size_t(width) * 4) {
        jpeg_destroy_decompress(&info);
        return !pixels;
    }
    // Belongs between reading the header, which sets a default colour space, and starting
    // decompression, which acts on the choice.
    info.out_color_space = JCS_EXT_BGRA; // the fourth byte is set to 255
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // libjpeg advances output_scanline with each row it delivers, so the target row follows
        // from it without a counter here.
        JSAMPROW row = pixels + size_t(info.output_scanline) * pitch;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    const bool complete = info.output_scanline == info.output_height;
    // Finishing before the last row has been read is an error in libjpeg, so an incomplete image
    // goes straight to the destroy call.
    if (complete)
        jpeg_finish_decompress(&info);
    // Evaluated after finishing, because reading the tail of the file can still raise the
    // early-end warning.
    const bool ok = complete && !errors.cutShort;
    jpeg_destroy_decompress(&info);
    return ok;
}

// --- BMP ------------------------------------------------------------------------------------------------

struct Channel {
    // `shift` is the position of the mask's lowest set bit and `max` the largest value the shifted
    // channel can take. Mask 0x03E0 gives shift 5 and max 31.
    uint32_t mask = 0, shift = 0, max = 0;
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        // A zero mask means the channel is absent. It must return here, since the loop below looks
        // for a set bit and would find none.
        if (!mask)
            return;
        while (!((mask >> shift) & 1))
            ++shift;
        max = mask >> shift;
    }
    uint8_t Of(uint32_t pixel, uint8_t none) const
    {
        // Scales to 0..255, rounding down: with max 31, 31 becomes 255 and 16 becomes 131. The
        // product is 64-bit because a mask may be up to 32 bits wide. `max` is not zero when the
        // mask is not.
        return mask ? uint8_t(uint64_t((pixel & mask) >> shift) * 255 / max) : none;
    }
};

struct BmpLayout {
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bpp = 0;
    uint32_t dataOffset = 0;
    // Bytes from one stored row to the next, including padding; 64-bit so that row offsets do not
    // wrap.
    uint64_t stride = 0;
    uint32_t paletteOffset = 0, paletteEntries = 0, paletteEntryBytes = 4;
    uint32_t masks[4] = {}; // red, green, blue, alpha
};

// The layout of a BMP file, every part checked to lie inside it.
bool BmpLayoutOf(const uint8_t* d, size_t n, BmpLayout& b)
{
    // 26 bytes are the 14-byte file header and the smallest info header of 12, which covers the
    // fields read before the longer header is known to be present.
    if (n < 26 || !IsBmp(d, n))
        return false;
    const uint32_t infoSize = U32(d + 14);
    if (infoSize < 12 || uint64_t(14) + infoSize > n)
        return false;
    int64_t width = 0, height = 0;
    uint32_t compression = 0, colours = 0;
    // The 12-byte header has unsigned 16-bit dimensions, no compression field and palette entries
    // of three bytes.
    if (infoSize == 12) {
        width = U16(d + 18);
        height = U16(d + 20);
        b.bpp = U16(d + 24);
        b.paletteEntryBytes = 3;
    } else {
        // From 40 bytes on, the fields up to offset 49 are known to lie in the file, because the
        // header was checked to fit.
        if (infoSize < 40)
            return false;
        width = int32_t(U32(d + 18));
        height = int32_t(U32(d + 22));
        b.bpp = U16(d + 28);
        compression = U32(d + 30);
        colours = U32(d + 46);
    }
    b.dataOffset = U32(d + 10);
    // A negative height is valid and means the rows are stored top first. INT32_MIN is refused, as
    // it has no positive counterpart in 32 signed bits.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    b.topDown = height < 0;
    b.width = uint32_t(width);
    b.height = uint32_t(height < 0 ? -height : height);
    if (uint64_t(b.width) * b.height > kMaxPixels)
        return false;

    uint32_t afterInfo = 14 + infoSize;
    if (compression == 3 || compression == 6) { // bit fields (with alpha)
        if (b.bpp != 16 && b.bpp != 32)
            return false;
        const uint32_t count = compression == 6 ? 4 : 3;
        // The masks start at offset 54 in both forms: as extra data after a 40-byte header, or as
        // fields inside a longer one, which then needs at least 52 bytes for three masks or 56 for
        // four.
        const uint32_t at = 14 + 40;
        if (infoSize == 40) {
            if (uint64_t(at) + 4 * count > n)
                return false;
            afterInfo += 4 * count;
        } else if (infoSize < 40 + 4 * count) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i)
            b.masks[i] = U32(d + at + 4 * i);
        // A header this long also has room for an alpha mask, at offset 66, even when the
        // compression value announces just three.
        if (count == 3 && infoSize >= 56)
            b.masks[3] = U32(d + at + 12);
    } else if (compression != 0) {
        return false; // run-length and embedded JPEG or PNG data are not read
    } else if (b.bpp == 16) {
        // Five bits per channel; the top bit belongs to no mask, so these pixels come out opaque.
        b.masks[0] = 0x7C00;
        b.masks[1] = 0x03E0;
        b.masks[2] = 0x001F;
    } else if (b.bpp == 32) {
        b.masks[0] = 0x00FF0000;
        b.masks[1] = 0x0000FF00;
        b.masks[2] = 0x000000FF;
        // The fourth byte is taken as alpha for now; ReadBmp makes the image opaque if it turns
        // out to be 0 throughout.
        b.masks[3] = 0xFF000000;
    }
    // ReadBmp depends on this list: it divides 8 by the depth for palette images, and treats
    // whatever is not 8 or less, 16 or 24 as 32.
    if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32)
        return false;
    if (b.bpp <= 8) {
        const uint32_t most = 1u << b.bpp;
        // A count of 0 stands for the full table, 16 entries at 4 bits, and a larger count is cut
        // to that, since a pixel cannot address more.
        b.paletteEntries = colours == 0 || colours > most ? most : colours;
        b.paletteOffset = afterInfo;
        const uint64_t paletteEnd = uint64_t(afterInfo) + uint64_t(b.paletteEntries) * b.paletteEntryBytes;
        if (paletteEnd > n) {
            // Fewer entries than the count says; what lies before the pixels is the palette.
            const uint64_t room = std::min<uint64_t>(n, b.dataOffset) > afterInfo
                ? std::min<uint64_t>(n, b.dataOffset) - afterInfo
                : 0;
            // Rounds down, so a partial entry is dropped: 10 bytes of room hold two 4-byte
            // entries. Pixels that index past them turn black.
            b.paletteEntries = uint32_t(room / b.paletteEntryBytes);
        }
    }
    // Rows are padded to a multiple of 4 bytes. A 24-bit row of 5 pixels has 120 bits, and (120 +
    // 31) / 32 * 4 gives 16 bytes, of which 15 are used.
    b.stride = (uint64_t(b.width) * b.bpp + 31) / 32 * 4;
    const uint64_t lastRow = (uint64_t(b.width) * b.bpp + 7) / 8;
    // The last row is counted without its padding, so a file that ends right after its last pixel
    // is accepted. Height is at least 1 here, so the subtraction cannot wrap.
    return b.dataOffset >= 14 + infoSize && uint64_t(b.dataOffset) + b.stride * (b.height - 1) + lastRow <= n;
}

bool ReadBmp(const uint8_t* d, size_t n, ImageHeader& header, DecodedImage* image)
{
    BmpLayout b;
    if (!BmpLayoutOf(d, n, b))
        return false;
    // Alpha is reported from the mask alone; whether the pixels make use of it shows up only while
    // decoding.
    header = { b.width, b.height, b.masks[3] != 0 };
    if (!image)
        return true;
    image->width = b.width;
    image->height = b.height;
    image->argb.assign(size_t(b.width) * b.height, 0);
    const Channel red(b.masks[0]), green(b.masks[1]), blue(b.masks[2]), alpha(b.masks[3]);
    bool anyAlpha = false;
    for (uint32_t row = 0; row < b.height; ++row) {
        const uint8_t* src = d + b.dataOffset + b.stride * row;
        // Stored row 0 is the bottom of the picture unless the file is top-down.
        const uint32_t y = b.topDown ? row : b.height - 1 - row;
        uint32_t* out = &image->argb[size_t(y) * b.width];
        for (uint32_t x = 0; x < b.width; ++x, ++out) {
            if (b.bpp <= 8) {
                const uint32_t perByte = 8 / b.bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 0 shifts
                // by 4 and x = 1 by 0.
                const uint32_t index
                    = (src[x / perByte] >> (8 - b.bpp * (x % perByte + 1))) & ((1u << b.bpp) - 1);
                // An index beyond the palette is black.
                const uint8_t* entry = d + b.paletteOffset + size_t(index) * b.paletteEntryBytes;
                *out = index < b.paletteEntries ? Argb(entry[2], entry[1], entry[0], 255) : Argb(0, 0, 0, 255);
            } else if (b.bpp == 24) {
                *out = Argb(src[3 * x + 2], src[3 * x + 1], src[3 * x], 255);
            } else {
                const uint32_t pixel = b.bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
                // Without an alpha mask the fallback of 255 makes the pixel opaque.
                const uint8_t a = alpha.Of(pixel, 255);
                *out = Argb(red.Of(pixel, 0), green.Of(pixel, 0), blue.Of(pixel, 0), a);
                anyAlpha = anyAlpha || a != 0;
            }
        }
    }
    // 32-bit files that leave the fourth byte 0 throughout mean no alpha.
    if (b.masks[3] && !anyAlpha)
        for (uint32_t& pixel : image->argb)
            pixel |= 0xFF000000u;
    return true;
}

// --- TGA ------------------------------------------------------------------------------------------------

struct TgaLayout {
    // `bytes` is the size of one stored pixel, which is a colour, a grey level or, in a mapped
    // image, an index.
    uint32_t type = 0, width = 0, height = 0, depth = 0, bytes = 0;
    bool topDown = false, rightToLeft = false;
    size_t mapOffset = 0;
    // `mapFirst` is the index that the first stored map entry answers to, so entries are found at
    // index minus `mapFirst`.
    uint32_t mapFirst = 0, mapLength = 0, mapDepth = 0, mapBytes = 0;
    size_t dataOffset = 0;
};

bool TgaLayoutOf(const uint8_t* d, size_t n, TgaLayout& t)
{
    // The fixed header is 18 bytes. With no signature to go by, the field checks below are what
    // turns away data that is not a TGA image.
    if (n < 18)
        return false;
    const uint32_t idLength = d[0], mapType = d[1];
    t.type = d[2];
    t.mapFirst = U16(d + 3);
    t.mapLength = U16(d + 5);
    t.mapDepth = d[7];
    t.width = U16(d + 12);
    t.height = U16(d + 14);
    t.depth = d[16];
    t.topDown = (d[17] & 0x20) != 0;
    t.rightToLeft = (d[17] & 0x10) != 0;
    if (mapType > 1 || t.width == 0 || t.height == 0)
        return false;
    // Bit 8 marks run-length data and the rest gives the kind: 1 uses a colour map, 2 holds
    // colours, 3 holds grey. Type 10 is therefore kind 2, run-length coded.
    const uint32_t base = t.type & ~8u;
    if (t.type != base && t.type != (base | 8u))
        return false;
    if (base == 1) {
        if (mapType != 1 || (t.depth != 8 && t.depth != 16) || t.mapLength == 0)
            return false;
    } else if (base == 2) {
        if (t.depth != 15 && t.depth != 16 && t.depth != 24 && t.depth != 32)
            return false;
    } else if (base == 3) {
        if (t.depth != 8)
            return false;
    } else {
        return false;
    }
    // Checked for images that do not use the map as well, because its size is needed to find the
    // pixels behind it.
    if (mapType == 1 && t.mapDepth != 15 && t.mapDepth != 16 && t.mapDepth != 24 && t.mapDepth != 32)
        return false;
    // Rounds up to whole bytes, so 15-bit pixels take 2.
    t.bytes = (t.depth + 7) / 8;
    t.mapBytes = (t.mapDepth + 7) / 8;
    t.mapOffset = 18 + size_t(idLength);
    t.dataOffset = t.mapOffset + (mapType == 1 ? size_t(t.mapLength) * t.mapBytes : 0);
    // Confirms only that the pixel data starts within the file. ReadTga checks its length, which
    // for run-length data is not known in advance.
    return t.dataOffset <= n;
}

// One pixel of `depth` bits (little-endian) as 0xAARRGGBB.
uint32_t TgaColour(const uint8_t* p, uint32_t depth)
{
    switch (depth) {
    case 8:
        return Argb(p[0], p[0], p[0], 255);
    case 15:
    case 16: {
        const uint32_t v = U16(p);
        // The sixteenth bit is ignored and the pixel is opaque. Five-bit values are scaled so that
        // 31 becomes 255.
        return Argb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31, 255);
    }
    case 24:
        return Argb(p[2], p[1], p[0], 255);
    default:
        // Reached for 32 bits, as the layout check admits no other remaining depth.
        return Argb(p[2], p[1], p[0], p[3]);
    }
}

bool ReadTga(const uint8_t* d, size_t n, ImageHeader& header, DecodedImage* image)
{
    TgaLayout t;
    if (!TgaLayoutOf(d, n, t))
        return false;
    const bool mapped = (t.type & ~8u) == 1;
    // In a mapped image the alpha comes from the map entries, so their depth decides and not that
    // of the index.
    header = { t.width, t.height, mapped ? t.mapDepth == 32 : t.depth == 32 };
    if (!image)
        return true;
    const uint64_t count = uint64_t(t.width) * t.height;
    if (count > kMaxPixels)
        return false;
    const bool rle = (t.type & 8u) != 0;
    // Uncompressed data is checked once as a whole, which is why the loop below reads it without
    // further tests.
    if (!rle && t.dataOffset + count * t.bytes > n)
        return false;
    image->width = t.width;
    image->height = t.height;
    image->argb.assign(size_t(count), 0);

    // Places pixel number `i` of the file order. In a 4 x 3 image stored bottom-up and left to
    // right, i = 1 is x 1 of stored row 0, which goes to output row 2, element 9.
    auto put = [&](uint64_t i, const uint8_t* p) {
        const uint32_t x = uint32_t(i % t.width), row = uint32_t(i / t.width);
        const uint32_t outX = t.rightToLeft ? t.width - 1 - x : x;
        const uint32_t outY = t.topDown ? row : t.height - 1 - row;
        uint32_t& out = image->argb[size_t(outY) * t.width + outX];
        if (!mapped) {
            out = TgaColour(p, t.depth);
            return;
        }
        // An index outside the colour map is black.
        const uint32_t index = t.depth == 8 ? p[0] : U16(p);
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller index. With `mapFirst` 16, index 18 uses entry 2.
        if (index >= t.mapFirst && index - t.mapFirst < t.mapLength)
            out = TgaColour(d + t.mapOffset + size_t(index - t.mapFirst) * t.mapBytes, t.mapDepth);
        else
            out = Argb(0, 0, 0, 255);
    };
    size_t at = t.dataOffset;
    for (uint64_t i = 0; i < count;) {
        if (!rle) {
            put(i++, d + at);
            at += t.bytes;
            continue;
        }
        if (at >= n)
            return false;
        const uint8_t packet = d[at++];
        // Cut to the pixels still missing, so a packet that is too long cannot write past the
        // image. Packets may cross row ends, as `i` runs over the whole picture.
        const uint64_t run = std::min<uint64_t>((packet & 127u) + 1, count - i);
        // With the top bit set, one stored pixel is repeated: packet 0x83 means four copies.
        // Otherwise that many separate pixels follow.
        if (packet & 128) {
            if (at + t.bytes > n)
                return false;
            for (uint64_t k = 0; k < run; ++k)
                put(i++, d + at);
            at += t.bytes;
        } else {
            if (at + run * t.bytes > n)
                return false;
            for (uint64_t k = 0; k < run; ++k, at += t.bytes)
                put(i++, d + at);
        }
    }
    return true;
}

} // namespace

bool ReadImageHeader(const uint8_t* data, size_t size, ImageHeader& header)
{
    if (!data)
        return false;
    if (IsPng(data, size))
        return ReadPng(data, size, header, nullptr);
    if (IsJpeg(data, size))
        return ReadJpeg(data, size, header, nullptr, 0, 0, 0);
    if (IsBmp(data, size))
        return ReadBmp(data, size, header, nullptr);
    // Whatever matched no signature is left to the TGA header checks to accept or refuse.
    return ReadTga(data, size, header, nullptr);
}

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image)
{
    // Cleared first, so that no earlier content survives a failure, not even the early return on
    // null data.
    image = {};
    ImageHeader header;
    bool ok = false;
    if (!data)
        return false;
    if (IsPng(data, size)) {
        ok = ReadPng(data, size, header, &image);
    } else if (IsJpeg(data, size)) {
        // JPEG takes two passes: the first gets the size, so the vector can be allocated out here,
        // away from the function that libjpeg may leave by longjmp. The second compares the size
        // again before writing.
        if (ReadJpeg(data, size, header, nullptr, 0, 0, 0) && header.width && header.height
            && uint64_t(header.width) * header.height <= kMaxPixels) {
            image.width = header.width;
            image.height = header.height;
            image.argb.resize(size_t(header.width) * header.height);
            ok = ReadJpeg(data, size, header, reinterpret_cast<uint8_t*>(image.argb.data()), header.width,
                          header.height, size_t(header.width) * 4);
        }
    } else if (IsBmp(data, size)) {
        ok = ReadBmp(data, size, header, &image);
    } else {
        ok = ReadTga(data, size, header, &image);
    }
    // A reader may have sized or partly filled the image before failing; the caller gets an empty
    // one instead.
    if (!ok)
        image = {};
    return ok;
}

bool DecodeImageInto(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t* pixels, size_t pitch)
{
    if (!data || !pixels || width == 0 || height == 0)
        return false;
    // PNG and JPEG decode straight into the caller's rows without a temporary image, so a failure
    // midway can leave some of them overwritten.
    if (IsPng(data, size))
        return ReadPngInto(data, size, width, height, pixels, pitch);
    if (IsJpeg(data, size)) {
        ImageHeader header;
        if (uint64_t(width) * height > kMaxPixels)
            return false;
        // Rows that a damaged file leaves unwritten are not shown: the caller drops the pixels on failure.
        return ReadJpeg(data, size, header, pixels, width, height, pitch);
    }
    // BMP and TGA are decoded into a temporary image first, so on failure the caller's pixels stay
    // as they were.
    DecodedImage image;
    if (!DecodeImage(data, size, image) || image.width != width || image.height != height || pitch < size_t(width) * 4)
        return false;
    // Copied row by row because `pitch` may be larger than the row; the bytes between them are
    // left untouched.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * pitch, &image.argb[size_t(y) * width], size_t(width) * 4);
    return true;
}

} // namespace host
