// Marking what a set of roots reaches, deleting what the trailer no longer reaches, and
// copying reached objects from one open file into another under new numbers.
#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "file/file.h"
#include "file/file_clean.h"

namespace {

bool inUse(char type) { return type == 'n' || type == 'o' || type == 'a'; }

// Only containers and references lead anywhere; leaves are not worth a slot on the stack.
bool leadsOn(const Gf_ObjectR& o) {
    int t = o.type();
    return t == GF_DICT || t == GF_ARRAY || t == GF_INDIRECT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Marking

// One explicit work stack for the whole walk: an outline of fifty thousand items chained by
// Next, or a file nested on purpose, must not become recursion depth. The containers of a loaded
// object are walked at once; the objects its references name wait, marked, in a queue ordered by
// where they lie in the file, so that the file is read front to back rather than back and forth
// (and each object stream is read once for all its objects).
Gf_Error* Pdf_File::sweepFrom(std::vector<Gf_ObjectR>& work, bool names) {
    // (place in the file, object number, generation of the reference that reached it first)
    using Pending = std::tuple<int64_t, int, int>;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    auto place = [this](int n) -> int64_t {
        const Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
        if (e.obj) return -1;  // in memory: no reading
        if (e.type == 'n') return e.ofs;
        if (e.type == 'o' && inRange(e.ofs)) return table_[static_cast<size_t>(e.ofs)].ofs;
        return -1;
    };
    auto noteMissing = [this, names](int n, int gen, const std::string& why) {
        if (names) missingReached_.emplace(n, Missing{gen, why});
    };
    for (;;) {
        while (!work.empty()) {
            Gf_ObjectR o = std::move(work.back());
            work.pop_back();
            switch (o.type()) {
            case GF_DICT: {
                const auto& items = o.dict().items;
                for (auto it = items.rbegin(); it != items.rend(); ++it)
                    if (leadsOn(it->second)) work.push_back(it->second);
                break;
            }
            case GF_ARRAY: {
                const auto& items = o.array().items;
                for (auto it = items.rbegin(); it != items.rend(); ++it)
                    if (leadsOn(*it)) work.push_back(*it);
                break;
            }
            case GF_INDIRECT: {
                int n = o.toObjNum();
                if (!inRange(n)) {
                    // A reference to an object the file does not have names null: it keeps
                    // nothing alive, and the rest of the file is still reached. Past a sound
                    // table that is all it is; after a repair the number may be one the damage
                    // cut off.
                    if (n > 0 && rebuiltByScan) noteMissing(n, o.toGenNum(), kNotInFile);
                    break;
                }
                Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
                if (e.mark) break;
                e.mark = 1;
                // After a repair scan every free entry is a number the scan found no object
                // for: one that is referenced was lost with the damage (its header, or the part
                // of the file cut off).
                if (rebuiltByScan && e.type == 'f' && n > 0) noteMissing(n, o.toGenNum(), kNotInFile);
                pending.emplace(place(n), n, o.toGenNum());
                break;
            }
            default:
                break;
            }
        }
        if (pending.empty()) return nullptr;
        const int n = std::get<1>(pending.top());
        const int refGen = std::get<2>(pending.top());
        pending.pop();
        const Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
        // The entry's own generation: a reference whose generation is off still names this
        // number, and an object-stream entry keeps an index there. A number without a row has
        // only the reference's.
        int gen = e.type == 'o' ? 0 : e.type == 0 ? refGen : e.gen;
        Gf_ObjectR target;
        if (Gf_Error* err = loadObject(n, gen, target)) {
            // What cannot be loaded stays marked and keeps nothing alive below it. A row that
            // gives no place (none at all, or a damaged type letter) leads to what the scan of
            // the file finds: an object found there that does not load is named with its reason.
            // Where the scan finds none, a blank row of a sound table is null as a free row is,
            // while a damaged letter, or any number after a repair, may be what the damage lost.
            const char type = table_[static_cast<size_t>(n)].type;
            if (inUse(type) || type == 'f' || type == 'd') {
                gf_Warn("cannot load object %d %d: %s", n, gen, err->message);
                continue;
            }
            const std::string why = err->message;
            ScannedHeader where;
            if (scannedPlace(n, gen, &where)) noteMissing(n, refGen, why);
            else if (rebuiltByScan || type != 0) noteMissing(n, refGen, kNotInFile);
            continue;
        }
        if (!leadsOn(target)) continue;
        // A stream's indirect Length that leads to nothing is never written: the save and the
        // copy write the measured Length in its place, so it names nothing null.
        const Pdf_XrefEntry& loaded = table_[static_cast<size_t>(n)];
        Gf_ObjectR length = target.isType(GF_DICT) && (loaded.stmofs > 0 || loaded.stmbuf) ? target.getItem("Length")
                                                                                           : Gf_ObjectR();
        if (!length.isType(GF_INDIRECT) || lengthKept(length)) {
            work.push_back(target);
            continue;
        }
        const auto& items = target.dict().items;
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (it->first != "Length" && leadsOn(it->second)) work.push_back(it->second);
    }
}

bool Pdf_File::lengthKept(const Gf_ObjectR& ref) {
    const int n = ref.toObjNum();
    if (n <= 0 || !inRange(n)) return false;
    const Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
    // An object of the table's is written whether it loads or not (as null when it does not).
    if (inUse(e.type)) return true;
    if (e.type == 'f' || e.type == 'd') return false;
    Gf_ObjectR value;
    return loadObject(n, e.type == 0 ? ref.toGenNum() : e.gen, value) == nullptr;
}

int Pdf_File::scannedGeneration(int num) {
    ScannedHeader where;
    // Asked with generation 0 first: it makes the scan's list on first need.
    if (scannedPlace(num, 0, &where)) return where.gen;
    if (!findsLostObjects || rebuiltByScan || scanFailed_ || scanning_ || !scannedHeaders_) return -1;
    auto it = scannedHeaders_->find(num);
    return it == scannedHeaders_->end() ? -1 : it->second.gen;
}

Gf_Error* Pdf_File::sweepRef(Gf_ObjectR ref) {
    std::vector<Gf_ObjectR> work;
    work.push_back(ref);
    return sweepFrom(work);
}

Gf_Error* Pdf_File::sweep(Gf_ObjectR obj) {
    if (!leadsOn(obj)) return nullptr;
    std::vector<Gf_ObjectR> work;
    work.push_back(obj);
    return sweepFrom(work);
}

// ---------------------------------------------------------------------------------------------
// Collection

Gf_Error* Pdf_File::garbageCollect() {
    gf_LogXref("garbage collect {\n");
    for (auto& e : table_) e.mark = 0;
    missingReached_.clear();
    // The save writes Root, Info and the encryption of the trailer and no other key: only what
    // those reach can name a reference to nothing that the new file holds. What the other keys
    // alone reach is kept all the same.
    std::vector<Gf_ObjectR> work;
    if (trailer.isType(GF_DICT))
        for (const char* key : {"Root", "Info", "Encrypt"})
            if (Gf_ObjectR value = trailer.getItem(key); leadsOn(value)) work.push_back(value);
    Gf_Error* swept = sweepFrom(work);
    if (!swept && leadsOn(trailer)) {
        work.assign(1, trailer);
        swept = sweepFrom(work, false);
    }
    if (swept) {
        gf_LogXref("}\n");
        return swept;
    }
    // Entry 0 heads the free list whatever the file put there; it is never deleted.
    for (int n = 1; n < xrefCount(); ++n) {
        Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
        if (e.mark || e.type == 'f' || e.type == 'd') continue;
        // An object-stream entry holds its index in the generation field; the object itself
        // had generation 0, so the free entry gets generation 1.
        if (e.type == 'o') e.gen = 0;
        if (Gf_Error* err = deleteObject(n, e.gen)) {
            gf_LogXref("}\n");
            return err;
        }
    }
    gf_LogXref("}\n");
    return nullptr;
}

Gf_Error* Pdf_File::loadObjStmObjects() {
    // Grouped by the stream that holds them, so each object stream is read and inflated once
    // even when the numbering interleaves streams.
    std::vector<std::pair<int, int>> held;  // (stream number, object number)
    for (int n = 0; n < xrefCount(); ++n) {
        const Pdf_XrefEntry& e = table_[static_cast<size_t>(n)];
        if (e.type == 'o' && !e.obj) held.emplace_back(e.ofs, n);
    }
    std::sort(held.begin(), held.end());
    // One that cannot be loaded is left to the writer, which stores it as null and says so:
    // one damaged object stream must not cost the whole save.
    for (const auto& h : held) {
        Gf_ObjectR obj;
        (void)loadObject(h.second, 0, obj);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transplant

Gf_Error* Pdf_File::transplant(Pdf_File* source, Gf_ObjectR roots, Gf_ObjectR* copiedRoots,
                               Pdf_RemapTable* mapOut, std::vector<NullWritten>* nulled, int* failed) {
    *copiedRoots = Gf_ObjectR();
    if (nulled) nulled->clear();
    if (failed) *failed = 0;
    gf_LogXref("transplant {\n");
    for (auto& e : source->table_) e.mark = 0;
    source->missingReached_.clear();
    // Only what the roots reach is copied: an object stream that serves an object is not
    // reached by that (copied, it would bring a reference to what its Extends names, which
    // nothing copies).
    source->copying_ = true;
    Gf_Error* swept = source->sweep(roots);
    source->copying_ = false;
    if (swept) return swept;

    // Only objects that exist get a copy; a reference to a free or never defined number
    // matches no row and becomes null, as every reader takes it.
    int marked = 0;
    for (const auto& e : source->table_)
        if (e.mark && inUse(e.type)) marked++;
    gf_LogXref("marked %d\n", marked);

    Pdf_RemapTable map;
    for (int n = 0; n < source->xrefCount(); ++n) {
        const Pdf_XrefEntry& e = source->table_[static_cast<size_t>(n)];
        if (!e.mark || !inUse(e.type)) continue;
        bool held = e.type == 'o';
        int oldGen = held ? 0 : e.gen;
        int nn = 0, ng = 0;
        if (Gf_Error* err = allocobj(&nn, &ng)) return err;
        map.add(n, oldGen, nn, ng, held);
    }

    // The references that name no object the source has: each becomes null in the copy.
    Gf_ObjectR newRoots;
    if (Gf_Error* err = pdf_RemapObject(&newRoots, roots, map)) return err;

    const int* rows = map.rows();
    for (int r = 0; r < map.rowCount(); ++r) {
        int oldNum = rows[4 * r], oldGen = rows[4 * r + 1], newNum = rows[4 * r + 2], newGen = rows[4 * r + 3];
        gf_LogXref("copyfrom %d %d to %d %d\n", oldNum, oldGen, newNum, newGen);
        Gf_ObjectR obj;
        if (Gf_Error* err = source->loadObject(oldNum, oldGen, obj)) {
            if (failed) *failed = oldNum;
            return err;
        }
        Gf_BufferRef data;
        if (obj.isType(GF_DICT) && source->isStream(oldNum, oldGen)) {
            // The stored bytes, decrypted but not decoded: the copy is plain in memory.
            if (Gf_Error* err = source->loadRawStream(data.out(), oldNum, oldGen, true)) return err;
            if (Gf_Error* err = updateStream(newNum, newGen, data.get())) return err;
        }
        Gf_ObjectR copy;
        if (Gf_Error* err = pdf_RemapObject(&copy, obj, map)) return err;
        if (data) {
            // The source's Length counted its stored form (an AES copy is shorter); the remapped
            // dictionary is our own, so it can say what the memory holds.
            int length = static_cast<int>(data->wp - data->base);
            if (Gf_Error* err = copy.putItem("Length", Gf_ObjectR::newInt(length))) return err;
        }
        if (Gf_Error* err = updateObject(newNum, newGen, copy)) return err;
    }
    gf_LogXref("}\n");
    // Named are the objects a save of the source names: those it does not have. A reference to a
    // free row of its table, or to a generation its object does not have, is null to every
    // reader already, in the source as in the copy.
    if (nulled)
        for (const auto& missing : source->missingReached_)
            nulled->push_back({missing.first, missing.second.gen, missing.second.why});
    *copiedRoots = newRoots;
    if (mapOut) *mapOut = std::move(map);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The number map

void Pdf_RemapTable::add(int oldNum, int oldGen, int newNum, int newGen, bool anyGeneration) {
    int row = rowCount();
    rows_.insert(rows_.end(), {oldNum, oldGen, newNum, newGen});
    anyGen_.push_back(anyGeneration ? 1 : 0);
    nextSameNumber_.push_back(-1);
    auto found = byNumber_.find(oldNum);
    if (found == byNumber_.end()) {
        byNumber_.emplace(oldNum, std::make_pair(row, row));
    } else {
        nextSameNumber_[static_cast<size_t>(found->second.second)] = row;
        found->second.second = row;
    }
}

int Pdf_RemapTable::find(int num, int gen) const {
    auto found = byNumber_.find(num);
    if (found == byNumber_.end()) return -1;
    for (int row = found->second.first; row >= 0; row = nextSameNumber_[static_cast<size_t>(row)]) {
        if (anyGen_[static_cast<size_t>(row)] || rows_[static_cast<size_t>(4 * row + 1)] == gen) return row;
    }
    return -1;
}

void Pdf_RemapTable::clear() {
    rows_.clear();
    anyGen_.clear();
    nextSameNumber_.clear();
    byNumber_.clear();
}

Gf_Error* pdf_RemapObject(Gf_ObjectR* out, Gf_ObjectR obj, const Pdf_RemapTable& map,
                          std::vector<std::pair<int, int>>* unmatched) {
    *out = Gf_ObjectR();
    // Containers are made empty, linked to their parent at once and filled from the stack, so
    // the copy keeps the source's order without recursion.
    std::vector<std::pair<Gf_ObjectR, Gf_ObjectR>> work;
    auto copy = [&](const Gf_ObjectR& src) -> Gf_ObjectR {
        switch (src.type()) {
        case GF_INDIRECT: {
            int row = map.find(src.toObjNum(), src.toGenNum());
            if (row < 0) {
                if (unmatched) unmatched->emplace_back(src.toObjNum(), src.toGenNum());
                return Gf_ObjectR::newNull();
            }
            const int* r = map.rows() + 4 * row;
            return Gf_ObjectR::newIndirect(r[2], r[3]);
        }
        case GF_ARRAY: {
            Gf_ObjectR dst = Gf_ObjectR::newArray(src.arraySize());
            work.emplace_back(src, dst);
            return dst;
        }
        case GF_DICT: {
            Gf_ObjectR dst = Gf_ObjectR::newDict(src.dictSize());
            work.emplace_back(src, dst);
            return dst;
        }
        default:
            return src;
        }
    };
    Gf_ObjectR result = copy(obj);
    while (!work.empty()) {
        auto item = std::move(work.back());
        work.pop_back();
        const Gf_ObjectR& src = item.first;
        const Gf_ObjectR& dst = item.second;
        if (src.isType(GF_ARRAY)) {
            auto& items = dst.array().items;
            items.reserve(src.array().items.size());
            for (const auto& element : src.array().items) items.push_back(copy(element));
        } else {
            auto& items = dst.dict().items;
            for (const auto& entry : src.dict().items) items.emplace_hint(items.end(), entry.first, copy(entry.second));
        }
    }
    *out = std::move(result);
    return nullptr;
}

Gf_Error* pdf_RemapObject(Gf_ObjectR* out, Gf_ObjectR obj, const int* rows, int rowCount) {
    Pdf_RemapTable map;
    for (int r = 0; r < rowCount; ++r) map.add(rows[4 * r], rows[4 * r + 1], rows[4 * r + 2], rows[4 * r + 3]);
    return pdf_RemapObject(out, obj, map);
}
