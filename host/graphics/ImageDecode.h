// Image files for textures: PNG through libpng, JPEG through libjpeg, TGA and BMP through readers of our
// own that check every size against the file. The header is read first, so that an image too large for
// the device is refused before any pixel is decoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
};

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb; // one 0xAARRGGBB value per pixel (A8R8G8B8's own layout), rows top to bottom
};

// The size and alpha of the image in `data`; false when it is none of the four kinds or its header is
// damaged.
bool ReadImageHeader(const uint8_t* data, size_t size, ImageHeader& header);

// The pixels of the image in `data`; false when the file is damaged, cut short or of a kind not read.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& image);

// The same pixels written straight into `height` rows of `pitch` bytes at `pixels`, for an image whose size
// is known to be `width` x `height` (from ReadImageHeader); false as DecodeImage, or when the image has
// another size. On failure the rows hold anything.
bool DecodeImageInto(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint8_t* pixels,
                     size_t pitch);

} // namespace host
