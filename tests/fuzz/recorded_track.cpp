// Recorded tracks of real flights as the stand-in service reads them: the bytes unpacked when they are gzip (one or
// more members) and parsed as either format; a recording that reads gives the service's aircraft array of every
// report. Only std::runtime_error may come out, naming what is wrong.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "tests/fuzz/fuzz_support.h"
#include "tools/rtstub/recorded_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rtstub::RecordedFlight flight;
    try {
        flight = rtstub::parseRecordedTrack(rtstub::gunzipText(fuzz::text(data, size)));
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (flight.reports.empty()) __builtin_trap();
    for (std::size_t i = 1; i < flight.reports.size(); ++i)
        if (!(flight.reports[i - 1].unixTime < flight.reports[i].unixTime)) __builtin_trap();
    for (const auto& report : flight.reports)
        if (rtstub::recordedAircraftArray(flight, report, 1700000000.0, 216.0).size() != 48) __builtin_trap();
    return 0;
}
