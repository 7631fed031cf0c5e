// The Pipeline filter: two filters in series joined by a middle buffer.
#include <cstdlib>

#include "filters/filters.h"

namespace {

struct PipelineFilter : Gf_Filter {
    Gf_Filter* head;
    Gf_Buffer* middle;
    Gf_Filter* tail;
    int tailStarved;
};

}  // namespace

Gf_Error* gf_NewPipeline(Gf_Filter** out, Gf_Filter* head, Gf_Filter* tail) {
    *out = nullptr;
    gf_LogFilter("New pipeline filter created with head '%s' and tail '%s'\n", head->name, tail->name);
    PipelineFilter* p = nullptr;
    if (gf_NewFilterRecord(&p, "Pipeline", Gf_ProcessPipeline, gf_DropPipeline)) return gf_outOfMemory;
    p->head = gf_KeepFilter(head);
    p->tail = gf_KeepFilter(tail);
    p->tailStarved = 1;
    Gf_Error* e = gf_NewBuffer(&p->middle, 8192);
    if (e) {
        gf_DropFilter(p->head);
        gf_DropFilter(p->tail);
        std::free(p);
        return e;
    }
    *out = p;
    return nullptr;
}

Gf_Error* Gf_ProcessPipeline(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* p = static_cast<PipelineFilter*>(filter);
    Gf_Buffer* middle = p->middle;
    // The tail goes first when the head has finished, or when the tail was waiting for input
    // and the head's last step brought some.
    bool runTail = middle->eof || (p->tailStarved && p->head->produced);
    for (;;) {
        if (!runTail) {
            Gf_Error* e = gf_Process(p->head, in, middle);
            if (e == gf_ioNeedIn) return gf_ioNeedIn;
            if (e == gf_ioNeedOut) {
                if (!p->tailStarved || p->head->produced) {
                    runTail = true;
                } else {
                    // The tail waits for more than the middle buffer holds: make room.
                    if (middle->rp > middle->base) {
                        gf_CompactBuffer(middle);
                    } else {
                        Gf_Error* g = gf_GrowBuffer(middle);
                        if (g) return g;
                    }
                    continue;
                }
            } else if (e == gf_ioDone) {
                runTail = true;
            } else {
                return e;
            }
        }
        Gf_Error* e = gf_Process(p->tail, middle, out);
        if (e == gf_ioNeedIn) {
            if (middle->eof) return gf_ioDone;
            p->tailStarved = 1;
            runTail = false;
            continue;
        }
        if (e == gf_ioNeedOut) {
            p->tailStarved = 0;
            return gf_ioNeedOut;
        }
        return e;
    }
}

void gf_DropPipeline(Gf_Filter* filter) {
    auto* p = static_cast<PipelineFilter*>(filter);
    gf_DropFilter(p->head);
    gf_DropFilter(p->tail);
    gf_DropBuffer(p->middle);
}
