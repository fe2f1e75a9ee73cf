#pragma once
// The trace summary's feed read from a scenario text, and the distances of its geometry, for the tests of the
// summary and its feed.
#include <sstream>
#include <string>

#include "tools/demotrace/feed_tracks.h"
#include "tools/demotrace/geometry.h"

namespace demotrace::testing {

// 0.001 degree of latitude is 111 m.
inline constexpr double kDegPerMetre = 1 / 111320.0;

inline FeedTracks feedOf(const std::string& scenario) {
    FeedTracks feed;
    std::istringstream in(scenario);
    readFeedTracks(in, feed);
    return feed;
}

}  // namespace demotrace::testing
