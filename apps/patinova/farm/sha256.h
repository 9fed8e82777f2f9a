// SHA-256 of bytes and files, as lower-case hex: the fingerprint of the
// program and of a job's inputs (a tile's pixels carry a CRC-32, tile_files.h).
// The digest is computed by Nettle (with the processor's SHA instructions
// where it has them).
//
// Thread safety: value type; functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nettle/sha2.h>

namespace patinova_farm {

class Sha256 {
  public:
    Sha256();
    void add(const void* data, std::size_t size);
    void add(const std::string& text) { add(text.data(), text.size()); }
    // The digest as 64 hex digits; the object must not be used afterwards.
    std::string hex();

  private:
    sha256_ctx ctx_;
};

std::string sha256_hex(const std::string& data);
// The digest of a regular file's contents; false with a text when unreadable.
bool sha256_file(const std::string& path, std::string* hex, std::string* error);

}  // namespace patinova_farm
