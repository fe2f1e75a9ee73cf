/*
 * Reads the airport's stands from its XML parking file and the callsigns the feed scenario lists
 * as parked from its JSON, and finds the stand that holds a position. readStands checks every
 * stand and throws at the first bad one, setting apron.stands only after all have parsed;
 * readFeedParked adds to apron.feedParked; standAt searches apron.stands one by one.
 */
#include "tools/demotrace/apron.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "tools/demotrace/geometry.h"

namespace demotrace {

namespace {

// The whole attribute as a finite number; none when it is missing, empty or has trailing text.
std::optional<double> number(const pugi::xml_node& node, const char* name) {
    // A missing attribute reads as an empty string, so it is caught by the next check.
    const char* text = node.attribute(name).value();
    if (*text == '\0') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // errno is cleared first so that ERANGE can only come from this call.
    const double value = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t') ++end;
    // Trailing blanks are allowed, other text is not: "12 m" and "1e999" give none.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The largest stand radius taken as real: beyond it the file is wrong, not the aircraft large.
constexpr double kMaxRadiusMetres = 500;

}  // namespace

void readStands(std::istream& in, Apron& apron) {
    // The whole stream is read into memory and handed to pugixml as one buffer.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) throw std::runtime_error(fmt::format("not XML ({} at byte {})", parsed.description(), parsed.offset));
    // The airport's name comes from the parameter named airport_name; the last such parameter
    // wins.
    for (const auto& parameter : doc.child("parameters").children("parameter"))
        if (std::string(parameter.attribute("name").value()) == "airport_name")
            apron.airportName = parameter.attribute("value").value();
    std::vector<Stand> stands;
    for (const auto& list : doc.children("parkpositions")) {
        for (const auto& pos : list.children("parkpos")) {
            Stand stand;
            stand.name = pos.attribute("id").value();
            const auto latitude = number(pos, "latitude");
            const auto longitude = number(pos, "longitude");
            const auto radius = number(pos, "radius");
            if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
                throw std::runtime_error(fmt::format("stand \"{}\" has no valid latitude and longitude", stand.name));
            if (!radius || *radius <= 0 || *radius > kMaxRadiusMetres)
                throw std::runtime_error(fmt::format("stand \"{}\" has no valid radius", stand.name));
            stand.latitude = *latitude;
            stand.longitude = *longitude;
            stand.radiusMetres = *radius;
            // A missing or unreadable heading is taken as 0.
            stand.headingDeg = number(pos, "heading").value_or(0);
            stands.push_back(std::move(stand));
        }
    }
    if (stands.empty()) throw std::runtime_error("no <parkpos> in <parkpositions>");
    // Stands are gathered apart, so a throw leaves the apron's earlier stands as they were.
    apron.stands = std::move(stands);
}

void readFeedParked(std::istream& in, Apron& apron) {
    // Parsed without exceptions: malformed text comes back discarded.
    const nlohmann::json scenario = nlohmann::json::parse(in, nullptr, false);
    if (scenario.is_discarded() || !scenario.is_object()) throw std::runtime_error("not a JSON object");
    const auto parked = scenario.find("parked");
    // A scenario with no "parked" list is not an error.
    if (parked == scenario.end()) return;
    if (!parked->is_array()) throw std::runtime_error("\"parked\" is not a list");
    for (const auto& entry : *parked) {
        // Entries that are not objects, and callsigns that are missing, empty or not strings, are
        // skipped.
        if (!entry.is_object()) continue;
        const auto callsign = entry.find("callsign");
        if (callsign != entry.end() && callsign->is_string() && !callsign->get<std::string>().empty())
            apron.feedParked.insert(callsign->get<std::string>());
    }
}

const Stand* standAt(const Apron& apron, double latitude, double longitude, double marginMetres) {
    const Stand* best = nullptr;
    double bestMetres = 0;
    for (const auto& stand : apron.stands) {
        const double d = metresBetween(stand.latitude, stand.longitude, latitude, longitude);
        // The nearest stand whose widened circle holds the position: with margin 10, stands of
        // radius 20 at 25 m and of radius 40 at 35 m both hold it, and the first is chosen.
        if (d <= stand.radiusMetres + marginMetres && (!best || d < bestMetres)) {
            best = &stand;
            bestMetres = d;
        }
    }
    return best;
}

}  // namespace demotrace
