/*
 * Feeds bytes in pieces to Nettle's SHA-256 context and writes the digest as hex; a file is
 * streamed through it in 64 KiB blocks, so memory use does not grow with its size.
 */
#include "sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace patinova_farm {

Sha256::Sha256() {
    sha256_init(&ctx_);
}

void Sha256::add(const void* data, std::size_t size) {
    sha256_update(&ctx_, size, static_cast<const std::uint8_t*>(data));
}

std::string Sha256::hex() {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx_, SHA256_DIGEST_SIZE, digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t v : digest) {
        // High half first: 0xa7 becomes "a7".
        out.push_back(digits[v >> 4]);
        out.push_back(digits[v & 15]);
    }
    return out;
}

std::string sha256_hex(const std::string& data) {
    Sha256 s;
    s.add(data);
    return s.hex();
}

bool sha256_file(const std::string& path, std::string* hex, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    Sha256 s;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.add(buf, n);
    // fread returns 0 at the end and on an error alike; ferror must be asked before fclose ends
    // the stream.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        *error = "cannot read '" + path + "'";
        return false;
    }
    *hex = s.hex();
    return true;
}

}  // namespace patinova_farm
