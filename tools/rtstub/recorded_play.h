#pragma once
// Recorded tracks as the stand-in service plays them (the scenario's "recordedTracks", README.md): which stretch of
// a recording plays, how it is moved to the service's clock, and what the service reports of it at a second of its
// play. The service answers as a real one does: with the last report at or before the play time, not
// interpolated, time-stamped with its own age; nothing once that report is older than kRecordedStaleSec (a gap in
// the recording) or once the stretch's last report has passed.
//
// A RecordedPlay is built when a scenario loads and read under the server's lock afterwards.
// Units: seconds (play seconds since the stand-in started, Unix seconds of the recording), feet.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/rtstub/recorded_track.h"

namespace rtstub {

// A report this much older than the play time is not sent: the aircraft has vanished from the feed.
inline constexpr double kRecordedStaleSec = 60.0;

struct RecordedPlay {
    std::string file;       // as the scenario names it, for messages
    RecordedFlight flight;  // the recording, with what the scenario gives (type, registration, ...) filled in
    std::size_t first = 0;  // the stretch that plays: reports [first, end)
    std::size_t end = 0;
    double altitudeOffsetFt = 0.0;  // added to every barometric altitude, as the local pressure would

    // Unix time of the stretch's first report: play second 0.
    double startUnix() const { return flight.reports[first].unixTime; }
    // Play seconds from the first report of the stretch to its last.
    double lengthSec() const { return flight.reports[end - 1].unixTime - startUnix(); }
};

// Reads one entry of "recordedTracks" (an object: "file" and the optional keys of README.md); a relative "file" is
// taken from `folder`. Throws std::runtime_error saying what is wrong (the caller names the entry).
RecordedPlay recordedPlayFromEntry(const nlohmann::json& entry, const std::filesystem::path& folder);

struct RecordedSample {
    const RecordedReport* report = nullptr;  // within the play's flight
    double ageSec = 0.0;                     // play time less the report's time, 0..kRecordedStaleSec
};

// What the service reports of the play at play second `playSec` (not looped here), or nothing.
std::optional<RecordedSample> recordedSampleAt(const RecordedPlay& play, double playSec);

}  // namespace rtstub
