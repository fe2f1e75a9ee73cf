#pragma once
// Shared by the tests of recorded tracks: gzip compression of a recording the test writes itself, and the folder of
// the public recordings of real flights beside the project (shared/data/real-tracks), which tests that need it skip
// without.
#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/common/shared_data.h"

namespace recordedfiles {

// One gzip member holding `text`.
inline std::string gzip(std::string_view text) {
    z_stream z{};
    // 16 + 15: a gzip header and trailer around a deflate stream of the largest window.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// <root>/../shared/data/real-tracks
inline std::filesystem::path realTracksFolder() { return shareddata::folder() / "real-tracks"; }

}  // namespace recordedfiles

// Skips the test when the shared recording `name` is not there.
#define SKIP_WITHOUT_REAL_TRACK(name) SKIP_WITHOUT_SHARED_DATA(std::filesystem::path("real-tracks") / (name))
