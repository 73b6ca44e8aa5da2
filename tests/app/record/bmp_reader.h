/*
 * Takes a BMP apart into its header fields and looks up single pixels, and can have Python decode
 * the same file as an independent check. ParseBmp works on the file's bytes in memory and keeps a
 * copy for Pixel, while DecodeWithPillow needs the file on disk and writes its script beside it.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/types.h"

// A 24-bit bottom-up BMP as the format describes it, read field by field from the bytes, so
// that the tests check the writer against the format and not against itself.
struct stBmp {
    uint16_t type = 0;
    uint32_t fileSize = 0;
    // Fields such as this one start out nonzero, so a value never read from the file cannot pass
    // for a zero.
    uint16_t reserved1 = 0xFFFF;
    uint16_t reserved2 = 0xFFFF;
    uint32_t pixelOffset = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0xFFFFFFFF;
    uint32_t imageSize = 0;
    int32_t xResolution = -1;
    int32_t yResolution = -1;
    uint32_t coloursUsed = 0xFFFFFFFF;
    uint32_t coloursImportant = 0xFFFFFFFF;
    std::string bytes;

    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 4 takes exactly 12.
    uint32_t Stride() const { return (3u * static_cast<uint32_t>(width) + 3u) & ~3u; }
    // The pixel at (x, y) counted from the picture's top, as a COLORREF.
    COLORREF Pixel(int x, int y) const {
        // The bottom row comes first in the file, so with a height of 3, y = 0 is stored row 2.
        // The caller keeps x and y inside the picture.
        const size_t at = pixelOffset + static_cast<size_t>(height - 1 - y) * Stride() + 3u * x;
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
        // The file stores blue, green, red; RGB takes red first.
        return RGB(byte(2), byte(1), byte(0));
    }
};

inline uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and overwrite the
        // higher bytes.
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

inline std::optional<stBmp> ParseBmp(const std::string& bytes) {
    // The 14-byte file header and the 40-byte info header; the last field read ends at byte 54.
    if (bytes.size() < 54) {
        return std::nullopt;
    }
    stBmp bmp;
    bmp.bytes = bytes;
    bmp.type = static_cast<uint16_t>(LittleEndian(bytes, 0, 2));
    bmp.fileSize = LittleEndian(bytes, 2, 4);
    bmp.reserved1 = static_cast<uint16_t>(LittleEndian(bytes, 6, 2));
    bmp.reserved2 = static_cast<uint16_t>(LittleEndian(bytes, 8, 2));
    bmp.pixelOffset = LittleEndian(bytes, 10, 4);
    bmp.infoSize = LittleEndian(bytes, 14, 4);
    bmp.width = static_cast<int32_t>(LittleEndian(bytes, 18, 4));
    bmp.height = static_cast<int32_t>(LittleEndian(bytes, 22, 4));
    bmp.planes = static_cast<uint16_t>(LittleEndian(bytes, 26, 2));
    bmp.bitCount = static_cast<uint16_t>(LittleEndian(bytes, 28, 2));
    bmp.compression = LittleEndian(bytes, 30, 4);
    bmp.imageSize = LittleEndian(bytes, 34, 4);
    bmp.xResolution = static_cast<int32_t>(LittleEndian(bytes, 38, 4));
    bmp.yResolution = static_cast<int32_t>(LittleEndian(bytes, 42, 4));
    bmp.coloursUsed = LittleEndian(bytes, 46, 4);
    bmp.coloursImportant = LittleEndian(bytes, 50, 4);
    // The signs are tested first because Stride converts the width to unsigned. A 5 x 3 picture
    // with its pixels at 54 needs 54 + 16 x 3 = 102 bytes; more are accepted. Type, bit count and
    // compression are left for the caller to compare.
    if (bmp.width <= 0 || bmp.height <= 0 ||
        bytes.size() < bmp.pixelOffset + static_cast<size_t>(bmp.Stride()) * bmp.height) {
        return std::nullopt;
    }
    return bmp;
}

// Python's imaging library on the file: its format, size and mode, then "r g b" of each point;
// empty when the library is not there.
inline std::vector<std::string> DecodeWithPillow(const std::string& path,
                                                 const std::vector<std::pair<int, int>>& points) {
    // load() decodes the pixels before anything is printed, so a picture that fails to decode
    // yields no lines either.
    std::string script =
        "import sys\ntry:\n from PIL import Image\nexcept ImportError:\n sys.exit(3)\n"
        "im = Image.open(sys.argv[1]); im.load()\nprint(im.format, im.size[0], im.size[1], im.mode)\n";
    // The format line comes first, so the answer for points[i] is line i + 1.
    for (auto [x, y] : points) {
        script += "print(*im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))\n";
    }
    const std::string scriptPath = path + ".py";
    if (std::FILE* file = std::fopen(scriptPath.c_str(), "w")) {
        std::fputs(script.c_str(), file);
        // Closing flushes the script to disk before Python opens it.
        std::fclose(file);
    }
    const std::string command = std::string(CALVANEX_PYTHON3) + " '" + scriptPath + "' '" + path + "'";
    std::vector<std::string> lines;
    // pclose as the deleter ends the pipe and waits for Python on leaving the function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) {
        return lines;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        lines.push_back(text);
    }
    return lines;
}
