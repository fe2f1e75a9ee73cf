#pragma once
// The hand-over of feed batches from the traffic reader thread to the engine: the feed owns the
// intake (under its own mutex), the run thread takes from it once per engine tick.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/engine_clock.h"

struct TrafficRecord;

// Traffic reader thread: hands one answer's records to the engine, each timed `delaySec`
// seconds after now, shifted by its distance from the answer's time: the batch's median time stamp, and
// with `byClock` (an answer that just came from the service) as old as the installed clock says
// (gf_answerMedianAgeSec); a feed played on a clock of its own (tests, benchmarks) is timed by its median.
// delaySec 30 (a live answer): the batch becomes the pending batch when intake is open and no
// batch is pending, else it is dropped whole. Any other delay (a block of the buffered answer at
// the start of a run): the block is queued for the run thread, which merges it, in order,
// before any live batch. `records` is empty on return; for an empty answer `lastFeedTimestamp`
// is set to 0.
void gf_mergeTrafficRecords(std::vector<TrafficRecord>& records, uint32_t delaySec, double& lastFeedTimestamp,
                            bool byClock = false);
// How old an answer's median time stamp is when it comes, by the installed clock (seconds, 0 to 5). An answer is timed
// by its median: in a full answer that is about when the service made it, but in an answer of few aircraft the median
// is their own reports', and their ages (up to the time between two of their reports) would be lost. Where the clock
// keeps the service's time (both keep UTC) the answer is as old as the clock says; a clock behind the service's, or
// one a minute or more off (none of the service's), leaves the median as the answer's time, and one ahead of it moves
// the play on by no more than 5 s. `delaySec` below 30 is a block of the buffered answer: a snapshot of the service
// 30 - delaySec seconds before the answer.
double gf_answerMedianAgeSec(double median, uint32_t delaySec);
// Traffic reader thread: hands one block of the buffered answer to the engine, timed as gf_mergeTrafficRecords times
// a batch, and queues it for the run thread whatever its delay.
void gf_mergeBufferedBlock(std::vector<TrafficRecord>& records, uint32_t delaySec, double& lastFeedTimestamp,
                           bool byClock = false);

// Opens or closes the intake of live batches (run life cycle).
void gf_setFeedIntakeOpen(bool open);
bool gf_feedIntakeOpen();

// Run thread: under the intake mutex, gives `merge` every record of the queued buffered blocks,
// whole blocks in the order they were read, then up to `maxRecords` records of the pending batch.
void gf_takeFeedIntake(int maxRecords, const std::function<void(TrafficRecord&)>& merge);
// Whether a live batch is still waiting to be merged (tests and diagnostics).
size_t gf_pendingFeedSize();
// Drops the pending batch and the queued buffered blocks.
void gf_clearPendingFeed();
