// Where the data of a stream whose Length cannot be trusted ends (see stream_end.h).
#include "file/stream_end.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// PDF white space, as the file's structure has it (the lexer's table may not be filled yet).
bool isWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool isDelimiter(unsigned char c) { return c != 0 && std::strchr("()<>[]{}/%", c) != nullptr; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool endsWord(const unsigned char* b, size_t at, size_t have, bool last) {
    return at < have ? isWhite(b[at]) || isDelimiter(b[at]) : last;
}

Gf_Error* readFailure(Gf_Stream* s) {
    Gf_Error* e = s->takeError();
    return e ? e : gf_SetError("Pdf_File::findStreamEnd", __FILE__, __LINE__, "ioerror: fseek");
}

// The endstream keyword may be found this far from where the Length points and still be its.
const int64_t kNear = 64;

// Where the object header "NUM GEN obj" whose "obj" is at b[i] starts, or -1 when the bytes before
// it are no such header; lowest is the first byte a header may start at. Any byte but a digit,
// a sign or a point may come before the number: a stream whose data runs straight into the next
// object ("l S]6 0 obj") must still end there.
int64_t headerStart(const unsigned char* b, size_t i, size_t lowest, bool lowestIsStart, int* num, int* gen) {
    size_t k = i;
    auto white = [&]() {
        size_t n = 0;
        while (k > lowest && isWhite(b[k - 1])) --k, ++n;
        return n;
    };
    auto digits = [&](size_t most, long long* value) {
        size_t n = 0;
        while (k > lowest && isDigit(b[k - 1]) && n <= most) --k, ++n;
        *value = 0;
        for (size_t j = 0; j < n && n <= most; ++j) *value = *value * 10 + (b[k + j] - '0');
        return n;
    };
    long long g = 0, n = 0;
    if (!white()) return -1;
    size_t gd = digits(5, &g);
    if (gd == 0 || gd > 5 || g > 65535 || !white()) return -1;
    size_t nd = digits(10, &n);
    if (nd == 0 || nd > 10 || n > INT_MAX) return -1;
    // Numbers that run back past the bytes in hand may be longer than they look.
    if (k == lowest && !lowestIsStart) return -1;
    if (k > lowest && (b[k - 1] == '.' || b[k - 1] == '-' || b[k - 1] == '+')) return -1;
    *num = static_cast<int>(n);
    *gen = static_cast<int>(g);
    return static_cast<int64_t>(k);
}

// What the bytes b[0..n) that follow an endobj's white space begin: the number of an object
// header, -1 for a cross-reference keyword or the end of the file, -2 for anything else, -3 when
// n bytes are too few to tell. atEof: the file ends after them.
int followerKind(const unsigned char* b, size_t n, bool atEof, int64_t* headerLen) {
    if (n == 0) return atEof ? -1 : -3;
    static const char* const kKeywords[] = {"xref", "startxref", "trailer"};
    for (const char* k : kKeywords) {
        size_t len = std::strlen(k);
        if (n < len + 1 && !atEof && std::memcmp(b, k, std::min(n, len)) == 0) return -3;
        if (n >= len && std::memcmp(b, k, len) == 0 && endsWord(b, len, n, atEof)) return -1;
    }
    size_t i = 0;
    long long num = 0, gen = 0;
    size_t d = 0;
    while (i < n && isDigit(b[i]) && d <= 10) num = num * 10 + (b[i++] - '0'), ++d;
    if (d == 0 || d > 10 || num > INT_MAX) return -2;
    size_t w = 0;
    while (i < n && isWhite(b[i])) ++i, ++w;
    d = 0;
    while (i < n && isDigit(b[i]) && d <= 5) gen = gen * 10 + (b[i++] - '0'), ++d;
    size_t w2 = 0;
    while (i < n && isWhite(b[i])) ++i, ++w2;
    if (i + 4 > n && !atEof) return -3;
    if (w == 0 || d == 0 || d > 5 || gen > 65535 || w2 == 0) return -2;
    if (i + 3 <= n && std::memcmp(b + i, "obj", 3) == 0 && endsWord(b, i + 3, n, atEof)) {
        *headerLen = static_cast<int64_t>(i + 3);
        return static_cast<int>(num);
    }
    return -2;
}

// Skips white space and comments from b[j]; false when they run past n.
bool skipLayout(const unsigned char* b, size_t n, size_t* j) {
    size_t k = *j;
    while (k < n) {
        if (isWhite(b[k])) {
            ++k;
        } else if (b[k] == '%') {
            while (k < n && b[k] != '\n' && b[k] != '\r') ++k;
            if (k >= n) return false;
        } else {
            break;
        }
    }
    *j = k;
    return k < n;
}

// Length of the line end (CR LF, LF or CR) that ends just before offset at, not reaching back
// before from.
int64_t eolBefore(Gf_Stream* s, int64_t at, int64_t from) {
    char tail[2] = {0, 0};
    int64_t start = std::max(from, at - 2);
    int n = static_cast<int>(at - start);
    if (n <= 0 || s->seek(start, 0) < 0 || s->read(tail + (2 - n), n) != n) return 0;
    if (tail[1] == '\n') return tail[0] == '\r' && n == 2 ? 2 : 1;
    return tail[1] == '\r' ? 1 : 0;
}

// Edit distance of a token to "endstream", stopped above 3.
int distanceToEndstream(const std::string& t) {
    static const char k[] = "endstream";
    const size_t m = 9;
    if (t.size() > m + 3 || t.size() + 3 < m) return 4;
    std::vector<int> prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= t.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (size_t j = 1; j <= m; ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (t[i - 1] == k[j - 1] ? 0 : 1)});
        prev.swap(cur);
    }
    return prev[m];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Collecting the places

Pdf_StreamScanner::Pdf_StreamScanner(Gf_Stream* s, int64_t from, int64_t fileLength)
    : s_(s), from_(from), fileLength_(std::max(from, fileLength)), done_(from) {}

int Pdf_StreamScanner::endobjFollower(int64_t after) {
    unsigned char b[512];
    if (after >= fileLength_) return -1;
    if (s_->seek(after, 0) < 0) return -2;
    int n = s_->read(b, static_cast<int>(std::min<int64_t>(sizeof b, fileLength_ - after)));
    if (n < 0) return -2;
    size_t j = 0;
    const bool eof = after + n >= fileLength_;
    if (!skipLayout(b, static_cast<size_t>(n), &j)) return eof ? -1 : -2;
    int64_t len = 0;
    int kind = followerKind(b + j, static_cast<size_t>(n) - j, eof, &len);
    return kind == -3 ? -2 : kind;
}

Gf_Error* Pdf_StreamScanner::advance(int64_t to) {
    to = std::min(to, fileLength_);
    // Bytes before the stretch for a header's numbers, and after it for a keyword's last letters
    // and what follows an endobj.
    const int64_t kBack = 64, kAhead = 96, kBlock = 1 << 16;
    std::vector<unsigned char> block;
    while (done_ < to) {
        const int64_t readFrom = std::max(from_, done_ - kBack);
        const int64_t decideTo = std::min({fileLength_, done_ + kBlock, to});
        const int64_t readTo = std::min(fileLength_, decideTo + kAhead);
        block.resize(static_cast<size_t>(readTo - readFrom));
        if (s_->seek(readFrom, 0) < 0) return readFailure(s_);
        int got = s_->read(block.data(), static_cast<int>(block.size()));
        if (got < 0) return readFailure(s_);
        const size_t have = static_cast<size_t>(got);
        const bool last = readFrom + got >= fileLength_;
        const unsigned char* b = block.data();
        const size_t lowest = static_cast<size_t>(std::max<int64_t>(0, from_ - readFrom));
        size_t i = static_cast<size_t>(done_ - readFrom);
        const size_t end = std::min(have, static_cast<size_t>(decideTo - readFrom));
        std::vector<std::pair<size_t, int64_t>> followers;  // endobjs whose follower is read later
        const unsigned char* nextE = nullptr;
        const unsigned char* nextO = nullptr;
        const unsigned char* nextX = nullptr;
        auto find = [&](const unsigned char*& p, unsigned char c) {
            if (!p || p < b + i) {
                p = static_cast<const unsigned char*>(std::memchr(b + i, c, end - i));
                if (!p) p = b + end;
            }
        };
        while (i < end) {
            find(nextE, 'e');
            find(nextO, 'o');
            find(nextX, 'x');
            i = static_cast<size_t>(std::min({nextE, nextO, nextX}) - b);
            if (i >= end) break;
            const size_t rest = have - i;
            const int64_t at = readFrom + static_cast<int64_t>(i);
            if (b[i] == 'e') {
                if (rest >= 9 && std::memcmp(b + i, "endstream", 9) == 0) {
                    events.endstreams.push_back(at);
                    i += 9;
                    continue;
                }
                if (rest >= 6 && std::memcmp(b + i, "endobj", 6) == 0) {
                    size_t j = i + 6;
                    int kind = -3;
                    int64_t len = 0;
                    if (skipLayout(b, have, &j)) kind = followerKind(b + j, have - j, last, &len);
                    else if (last) kind = -1;
                    events.endobjs.push_back({at, kind, kind >= 0 ? readFrom + static_cast<int64_t>(j) : -1});
                    if (kind == -3) followers.emplace_back(events.endobjs.size() - 1, at + 6);
                    else if (kind != -2) events.objectEnds.push_back({at, kind, events.endobjs.back().nextAt, true});
                    i += 6;
                    continue;
                }
            } else if (b[i] == 'o') {
                if (rest >= 3 && std::memcmp(b + i, "obj", 3) == 0 && endsWord(b, i + 3, have, last)) {
                    int num = 0, gen = 0;
                    int64_t start = headerStart(b, i, lowest, readFrom + static_cast<int64_t>(lowest) == from_, &num, &gen);
                    if (start >= 0) {
                        events.headers.push_back({readFrom + start, num, gen});
                        // A header that starts a line is how files lay out their objects; one
                        // after other bytes on its line ("(Listing: 12 0 obj)") is data.
                        size_t k = static_cast<size_t>(start);
                        while (k > lowest && (b[k - 1] == ' ' || b[k - 1] == '\t')) --k;
                        if (k > lowest ? b[k - 1] == '\n' || b[k - 1] == '\r' : readFrom + static_cast<int64_t>(k) == from_) {
                            const int64_t h = readFrom + start;
                            if (events.objectEnds.empty() || events.objectEnds.back().isEndobj == false ||
                                events.objectEnds.back().headerAt != h)
                                events.objectEnds.push_back({h, num, h, false});
                        }
                    }
                    i += 3;
                    continue;
                }
            } else if (rest >= 4 && std::memcmp(b + i, "xref", 4) == 0 && endsWord(b, i + 4, have, last)) {
                size_t k = i >= 5 && std::memcmp(b + i - 5, "start", 5) == 0 ? i - 5 : i;
                if (k == lowest || (k > lowest && isWhite(b[k - 1]))) events.sections.push_back(readFrom + static_cast<int64_t>(k));
                i += 4;
                continue;
            }
            ++i;
        }
        for (const auto& f : followers) {
            Pdf_StreamEvents::Endobj& e = events.endobjs[f.first];
            e.nextNum = endobjFollower(f.second);
            if (e.nextNum >= 0) {
                // Where the header starts is read again with the follower: it lies past the block.
                unsigned char b2[512];
                if (s_->seek(f.second, 0) >= 0) {
                    int n = s_->read(b2, sizeof b2);
                    size_t j = 0;
                    if (n > 0 && skipLayout(b2, static_cast<size_t>(n), &j)) e.nextAt = f.second + static_cast<int64_t>(j);
                }
            }
            if (e.nextNum != -2) {
                Pdf_StreamEvents::Boundary bnd{e.at, e.nextNum, e.nextAt, true};
                auto pos = std::upper_bound(events.objectEnds.begin(), events.objectEnds.end(), e.at,
                                            [](int64_t v, const Pdf_StreamEvents::Boundary& x) { return v < x.at; });
                events.objectEnds.insert(pos, bnd);
            }
        }
        done_ = decideTo;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Choosing the end

namespace {

struct Region {
    const Pdf_StreamEvents& ev;
    const Pdf_StreamEndQuery& q;

    // The first endstream in [a, b), -1 without one.
    int64_t firstEndstream(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.endstreams.begin(), ev.endstreams.end(), a);
        return it != ev.endstreams.end() && *it < b ? *it : -1;
    }
    std::vector<Pdf_StreamEvents::Endobj>::const_iterator endobjFrom(int64_t a) const {
        return std::lower_bound(ev.endobjs.begin(), ev.endobjs.end(), a,
                                [](const Pdf_StreamEvents::Endobj& e, int64_t v) { return e.at < v; });
    }
    // The first place in [a, b) where an object ends, or null.
    const Pdf_StreamEvents::Boundary* firstBoundary(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.objectEnds.begin(), ev.objectEnds.end(), a,
                                   [](const Pdf_StreamEvents::Boundary& x, int64_t v) { return x.at < v; });
        for (; it != ev.objectEnds.end() && it->at < b; ++it) {
            if (it->num == -1 || !q.fileObject || q.fileObject(it->num, it->headerAt)) return &*it;
        }
        return nullptr;
    }
    int64_t firstObjectEnd(int64_t a, int64_t b) const {
        const Pdf_StreamEvents::Boundary* x = firstBoundary(a, b);
        return x ? x->at : -1;
    }
    int64_t firstEndobj(int64_t a, int64_t b) const {
        auto it = endobjFrom(a);
        return it != ev.endobjs.end() && it->at < b ? it->at : -1;
    }
    int64_t lastEndstream(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.endstreams.begin(), ev.endstreams.end(), b);
        if (it == ev.endstreams.begin()) return -1;
        --it;
        return *it >= a ? *it : -1;
    }
    int64_t lastEndobj(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.endobjs.begin(), ev.endobjs.end(), b,
                                   [](const Pdf_StreamEvents::Endobj& e, int64_t v) { return e.at < v; });
        if (it == ev.endobjs.begin()) return -1;
        --it;
        return it->at >= a ? it->at : -1;
    }
    int64_t firstHeader(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.headers.begin(), ev.headers.end(), a,
                                   [](const Pdf_StreamEvents::Header& h, int64_t v) { return h.at < v; });
        return it != ev.headers.end() && it->at < b ? it->at : -1;
    }
    int64_t firstSection(int64_t a, int64_t b) const {
        auto it = std::lower_bound(ev.sections.begin(), ev.sections.end(), a);
        return it != ev.sections.end() && *it < b ? *it : -1;
    }
};

int64_t minKnown(std::initializer_list<int64_t> values) {
    int64_t best = -1;
    for (int64_t v : values)
        if (v >= 0 && (best < 0 || v < best)) best = v;
    return best;
}

// The white-space-delimited word that ends just before at (after any white space), when it may
// be a damaged endstream keyword: its offset, else -1.
int64_t damagedKeywordBefore(Gf_Stream* s, int64_t at, int64_t from, std::string* word) {
    unsigned char b[40];
    int64_t start = std::max(from, at - static_cast<int64_t>(sizeof b));
    int n = static_cast<int>(at - start);
    if (n <= 0 || s->seek(start, 0) < 0 || s->read(b, n) != n) return -1;
    int k = n;
    while (k > 0 && isWhite(b[k - 1])) --k;
    int w = k;
    while (w > 0 && !isWhite(b[w - 1]) && k - w <= 12) --w;
    if (k - w < 6 || k - w > 12 || (w == 0 && start > from)) return -1;
    std::string t(reinterpret_cast<const char*>(b + w), static_cast<size_t>(k - w));
    if (distanceToEndstream(t) > 2) return -1;
    *word = t;
    return start + w;
}

// Whether the bytes [a, b), less white space before them, are a damaged endstream keyword.
bool gluedKeywordAt(Gf_Stream* s, int64_t a, int64_t b, std::string* word) {
    unsigned char buf[24];
    if (b - a > static_cast<int64_t>(sizeof buf) || b <= a) return false;
    int n = static_cast<int>(b - a);
    if (s->seek(a, 0) < 0 || s->read(buf, n) != n) return false;
    int i = 0;
    while (i < n && isWhite(buf[i])) ++i;
    std::string t(reinterpret_cast<const char*>(buf + i), static_cast<size_t>(n - i));
    if (t.size() < 6 || distanceToEndstream(t) > 2) return false;
    *word = t;
    return true;
}

// Whether the bytes [a, b) are all white space; false for stretches too long to matter.
bool onlyWhite(Gf_Stream* s, int64_t a, int64_t b) {
    unsigned char buf[kNear];
    if (b - a > kNear) return false;
    int n = static_cast<int>(b - a);
    if (n <= 0) return true;
    if (s->seek(a, 0) < 0 || s->read(buf, n) != n) return false;
    for (int i = 0; i < n; ++i)
        if (!isWhite(buf[i])) return false;
    return true;
}

}  // namespace

bool pdf_StreamEndDecided(const Pdf_StreamEvents& events, const Pdf_StreamEndQuery& q, int64_t scanned) {
    if (scanned >= q.limit) return true;
    Region r{events, q};
    // The object's end (or the table's next object) tells which endstream is the last before it.
    if (r.firstObjectEnd(q.from, q.limit) < 0) return false;
    // A Length that points further may still lead to an endstream near it.
    return q.length < 0 || scanned >= q.from + q.length + kNear + 16;
}

Gf_Error* pdf_ChooseStreamEnd(Gf_Stream* s, const Pdf_StreamEvents& events, const Pdf_StreamEndQuery& q,
                              Pdf_StreamEnd* out) {
    *out = Pdf_StreamEnd();
    const int64_t from = q.from, limit = q.limit;
    Region r{events, q};
    const int64_t target = q.length >= 0 ? from + q.length : -1;
    auto endAt = [&](int64_t endstream, Pdf_StreamEndKind kind) {
        out->endstream = endstream;
        out->kind = kind;
        out->dataEnd = endstream - eolBefore(s, endstream, from);
    };

    // The Length is evidence: an endstream near where it points ends the data, unless an object
    // ends between the two (the stream lost its keyword and the endstream is the next one's).
    if (target >= 0) {
        int64_t best = -1;
        auto it = std::lower_bound(events.endstreams.begin(), events.endstreams.end(), std::max(from, target - kNear));
        for (; it != events.endstreams.end() && *it < limit && *it <= target + kNear; ++it) {
            int64_t lo = std::min(*it, target), hi = std::max(*it, target);
            if (r.firstObjectEnd(lo, hi) >= 0) continue;
            if (best < 0 || std::llabs(*it - target) < std::llabs(best - target)) best = *it;
        }
        if (best >= 0) {
            endAt(best, Pdf_StreamEndKind::Endstream);
            return nullptr;
        }
    }
    // Else the last endstream before the object ends (its endobj, or the next object's header
    // that starts a line): headers and endobj inside the data do not end it while an endstream
    // follows before the next object. Without a place where the object ends, the table's next
    // object bounds the search; without that either, the first endstream is taken, as the data
    // cannot be told from what follows it.
    const Pdf_StreamEvents::Boundary* boundary = r.firstBoundary(from, limit);
    const int64_t objectEnd = boundary ? boundary->at : -1;
    const int64_t chosen = objectEnd >= 0 ? r.lastEndstream(from, objectEnd)
                           : q.nextKnown ? r.lastEndstream(from, limit)
                                         : r.firstEndstream(from, limit);
    if (chosen >= 0) {
        endAt(chosen, Pdf_StreamEndKind::Endstream);
        return nullptr;
    }

    // No endstream before the object ends: its endobj, else the next object's header or row, or
    // the cross-reference section, bounds the data. With the table's next object as the limit,
    // the last endobj before it is the object's own.
    const bool knownNext = q.nextKnown;
    int64_t bound = objectEnd;
    Pdf_StreamEndKind kind = boundary && !boundary->isEndobj ? Pdf_StreamEndKind::NextObject : Pdf_StreamEndKind::Endobj;
    out->boundIsHeader = boundary && !boundary->isEndobj;
    if (bound < 0 && knownNext) bound = r.lastEndobj(from, limit);
    if (bound < 0) bound = r.firstEndobj(from, limit);
    if (bound < 0) {
        const int64_t header = r.firstHeader(from, limit), section = r.firstSection(from, limit);
        bound = minKnown({header, section});
        kind = bound >= 0 && bound == header ? Pdf_StreamEndKind::NextObject : Pdf_StreamEndKind::Section;
        out->boundIsHeader = bound >= 0 && bound == header;
    }
    if (bound < 0 && knownNext) {
        bound = limit;
        kind = Pdf_StreamEndKind::NextObject;
        out->boundIsHeader = true;
    }
    if (bound < 0) {
        out->kind = Pdf_StreamEndKind::EndOfFile;
        out->dataEnd = limit;
        return nullptr;
    }
    out->bound = bound;
    out->kind = kind;
    int64_t end = bound - eolBefore(s, bound, from);
    std::string word;
    int64_t keyword = damagedKeywordBefore(s, end, from, &word);
    if (keyword >= 0) {
        end = keyword - eolBefore(s, keyword, from);
        out->damagedKeyword = word;
        out->kind = Pdf_StreamEndKind::Keyword;
    }
    if (target >= 0 && target <= end) {
        std::string glued;
        if (target == end || onlyWhite(s, target, end)) {
            end = target;
            out->kind = Pdf_StreamEndKind::KeywordLength;
        } else if (keyword < 0 && gluedKeywordAt(s, target, end, &glued)) {
            // The keyword, damaged, runs on from the data's last byte, where the Length ends.
            end = target;
            out->damagedKeyword = glued;
            out->kind = Pdf_StreamEndKind::KeywordLength;
        } else if (keyword < 0) {
            out->unsure = true;
        }
    }
    out->dataEnd = std::max(from, end);
    return nullptr;
}

Gf_Error* pdf_EndstreamFollows(Gf_Stream* s, int64_t at, bool* yes) {
    *yes = false;
    if (s->seek(at, 0) < 0) {
        Gf_Error* e = s->takeError();
        return e ? e : gf_SetError("Pdf_File::streamLength", __FILE__, __LINE__, "ioerror: fseek");
    }
    int c = s->readByte();
    while (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) c = s->readByte();
    char rest[8];
    *yes = c == 'e' && s->read(rest, 8) == 8 && std::memcmp(rest, "ndstream", 8) == 0;
    return nullptr;
}

int64_t pdf_PaddedStreamStart(Gf_Stream* s, int64_t from) {
    unsigned char b[34];
    if (s->seek(from, 0) < 0) return -1;
    int n = s->read(b, sizeof b);
    int i = 0;
    while (i < n && (b[i] == ' ' || b[i] == '\t')) ++i;
    if (i >= n) return -1;
    if (b[i] == '\r') return from + i + (i + 1 < n && b[i + 1] == '\n' ? 2 : 1);
    if (b[i] == '\n') return from + i + 1;
    return -1;
}
