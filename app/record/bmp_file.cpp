#include "app/record/bmp_file.h"

#include <cstdint>
#include <vector>

#include "platform/ui/memory_dc.h"

namespace {

constexpr uint16_t BMP_TYPE = 0x4D42;

void PutWord(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void PutDword(std::vector<uint8_t>& bytes, uint32_t value) {
    PutWord(bytes, static_cast<uint16_t>(value));
    PutWord(bytes, static_cast<uint16_t>(value >> 16));
}

}  // namespace

int WriteBmpFile(std::FILE* file, CMemoryDC& picture) {
    if (file == nullptr) {
        return 0;
    }
    const BITMAPINFOHEADER& info = picture.GetInfoHeader();
    std::vector<uint8_t> headers;
    headers.reserve(BMP_HEADERS_SIZE);
    PutWord(headers, BMP_TYPE);
    PutDword(headers, BMP_HEADERS_SIZE + info.biSizeImage);
    PutWord(headers, 0);
    PutWord(headers, 0);
    PutDword(headers, BMP_HEADERS_SIZE);
    PutDword(headers, info.biSize);
    PutDword(headers, static_cast<uint32_t>(info.biWidth));
    PutDword(headers, static_cast<uint32_t>(info.biHeight));
    PutWord(headers, info.biPlanes);
    PutWord(headers, info.biBitCount);
    PutDword(headers, info.biCompression);
    PutDword(headers, info.biSizeImage);
    PutDword(headers, static_cast<uint32_t>(info.biXPelsPerMeter));
    PutDword(headers, static_cast<uint32_t>(info.biYPelsPerMeter));
    PutDword(headers, info.biClrUsed);
    PutDword(headers, info.biClrImportant);
    const uint8_t* bits = picture.GetBits();
    return std::fwrite(headers.data(), 1, headers.size(), file) == headers.size() &&
                   std::fwrite(bits, 1, info.biSizeImage, file) == info.biSizeImage
               ? 1
               : 0;
}
