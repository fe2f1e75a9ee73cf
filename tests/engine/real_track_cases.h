#pragma once
// The stretches of the real recordings (../shared/data/real-tracks) that the judged replays fly: those that move on
// the ground or take off, those in the air, and ten minutes of cruise of each long flight.
#include <string>
#include <vector>

#include "tests/engine/real_replay.h"

namespace realtrackcases {

struct Case {
    realreplay::Stretch stretch;
    int moments = 2;  // first seen at this many moments across it
};

const std::vector<Case>& groundCases();
const std::vector<Case>& airCases();
const std::vector<Case>& enRouteCases();
// The case of a stretch by its name (throws where none has it).
const Case& find(const std::vector<Case>& cases, const std::string& name);

}  // namespace realtrackcases
