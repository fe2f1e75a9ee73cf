#pragma once
// The shared test data beside the project: <root>/../shared/data, where <root> is the project's root folder. It holds
// files that a clone of the project does not carry (the public recordings of real flights, the BGL files of another
// simulator); the tests that read them skip without them, and say where the folder belongs.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace shareddata {

// <root>/../shared/data
inline std::filesystem::path folder() {
    return (std::filesystem::path(VEXA_SOURCE_DIR) / ".." / "shared" / "data").lexically_normal();
}

// Why a test that reads `relative` (a file or folder below folder(), as "real-tracks/x.json.gz") is not run, and where
// the shared folder goes.
inline std::string notThere(const std::filesystem::path& relative) {
    const std::filesystem::path root = std::filesystem::path(VEXA_SOURCE_DIR).lexically_normal();
    return "Not tested: " + (folder() / relative).string() + " is not there. The tests read the folder shared beside " +
           "the project's root folder " + root.string() + ": put it, with data/" + relative.generic_string() +
           " in it, into " + root.parent_path().string();
}

}  // namespace shareddata

// Skips the test when `relative`, a file or folder below the shared data folder, is not there.
#define SKIP_WITHOUT_SHARED_DATA(relative)                                                                             \
    do {                                                                                                               \
        if (!std::filesystem::exists(shareddata::folder() / (relative)))                                               \
            GTEST_SKIP() << shareddata::notThere(relative);                                                            \
    } while (false)
