#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

// What the fuzz targets share: a check that stops the run, and a folder of files the kernel
// would give, for the readers that take a root or a path.

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

namespace fuzz_files {

inline std::string MakeFolder() {
    // Shared memory first: every input is written as files, and a disk would make that slow.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/calvanex-fuzz-XXXXXX"
                                                                    : "/tmp/calvanex-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort();
    }
    return made;
}

}  // namespace fuzz_files

// The process's own folder, removed when it ends.
inline const std::string& FuzzFolder() {
    static const std::string folder = fuzz_files::MakeFolder();
    static const int removal = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(FuzzFolder(), ignored);
    });
    (void)removal;
    return folder;
}

// Writes the bytes as the file at the path under the folder, making its folders.
inline std::string WriteFuzzFile(const std::string& relative, std::string_view bytes) {
    const std::string path = FuzzFolder() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// Removes a file or folder under the folder, so that an input's files do not outlive it.
inline void RemoveFuzzFiles(const std::string& relative) {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzFolder() + "/" + relative, ignored);
}
