#pragma once

#include <cstdio>

class CMemoryDC;

constexpr int BMP_HEADERS_SIZE = 54;

// The picture as a BMP file: the 14-byte file header ("BM", file size, two reserved words of
// 0, pixel offset 54), the DIB's 40-byte header and its bits. 1 when every byte reached the
// file.
int WriteBmpFile(std::FILE* file, CMemoryDC& picture);
