/*
 * Runs a job over records spaced recordSize bytes apart, in order, keeping only the last status.
 */
#include "render/jobs.h"

int gf_RunJobs(Gf_JobFunction job, void* first, size_t recordSize, int count) {
    int result = 0;
    if (!job || !first) return result;
    auto* record = static_cast<unsigned char*>(first);
    for (int i = 0; i < count; ++i, record += recordSize) result = job(record);
    return result;
}
