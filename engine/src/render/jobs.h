// Runs band work: a job function over an array of records.
#pragma once

#include <cstddef>

// A job reads everything it needs from its record and returns a status that the caller of
// gf_RunJobs may look at (the last one is handed back).
typedef int (*Gf_JobFunction)(void* record);

// Calls job on each of count records laid out recordSize bytes apart from first, in order, on
// the calling thread, and returns the last job's result (0 when no job ran). The bands are cut
// so that they could be spread over threads; the engine is single-threaded and runs them in turn.
int gf_RunJobs(Gf_JobFunction job, void* first, size_t recordSize, int count);
