// Fuzzing helper: the input written to a file of a fixed name in a private
// temporary folder, for readers that take a path.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace patinova_fuzz {

// A folder made once per process and removed at its end.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/patinova_fuzz.XXXXXX";
        if (::mkdtemp(t.data()) == nullptr) std::abort();
        return t;
    }();
    static const struct Cleanup {
        ~Cleanup() {
            const std::string cmd = "rm -rf '" + scratch_dir() + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
    } cleanup;
    return dir;
}

inline std::string write_input(const std::string& name, const std::uint8_t* data,
                               std::size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace patinova_fuzz
