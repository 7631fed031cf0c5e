/*
 * Keeps the engine's error, warning, cut-data and log state in file-level globals. Every set,
 * chained or copied error is written into one live record, and a pointer to that record is
 * returned, so each new error overwrites the last one; gf_ErrorCount lets callers tell whether a
 * record was filled since they looked. Four fixed records with flag -1, such as gf_outOfMemory,
 * are handed out as shared constants. Logging is filtered by a mask read lazily from
 * LIBCORRAN_LOG, and warnings go to a replaceable sink; a lap timer and small string helpers
 * complete the file.
 */
#include "base/error.h"
#include "base/cutdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The single record that gf_SetError, gf_ChainError and gf_CopyError overwrite and return.
Gf_Error liveRecord = {};
unsigned long long recordsFilled = 0;

Gf_Error makeConstant(const char* message, const char* function, const char* file) {
    Gf_Error e = {};
    // Flag -1 marks a fixed record; fillRecord and gf_CopyError set 1 on the live one.
    e.flag = -1;
    std::snprintf(e.message, sizeof e.message, "%s", message);
    std::snprintf(e.function, sizeof e.function, "%s", function);
    std::snprintf(e.file, sizeof e.file, "%s", file);
    return e;
}

Gf_Error outOfMemoryRecord = makeConstant("FATAL: Out of memory", "", "");
Gf_Error needInRecord = makeConstant("<ioneedin>", "<process>", "filter.c");
Gf_Error needOutRecord = makeConstant("<ioneedout>", "<process>", "filter.c");
Gf_Error doneRecord = makeConstant("<iodone>", "<process>", "filter.c");

void copyField(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

void fillRecord(const char* function, const char* file, int line, const char* format, va_list args) {
    // Counted first so that gf_ErrorCount changes with each error; code and extra are cleared
    // because only gf_CopyError sets them.
    ++recordsFilled;
    liveRecord.flag = 1;
    copyField(liveRecord.function, sizeof liveRecord.function, function);
    copyField(liveRecord.file, sizeof liveRecord.file, file);
    liveRecord.line = line;
    liveRecord.code = 0;
    liveRecord.extra[0] = 0;
    std::vsnprintf(liveRecord.message, sizeof liveRecord.message, format, args);
}

void noWarn(const char*) {}
Gf_WarnSink warnSink = noWarn;

unsigned logMask = 0x80;
int braceDepth = 0;
bool lineEnded = true;

void readLogMask() {
    logMask = 0;
    const char* v = std::getenv("LIBCORRAN_LOG");
    // When the variable is unset, the mask stays 0, so every channel is off and the variable is
    // not read again.
    if (!v) return;
    for (; *v; ++v) {
        switch (*v) {
        case 'x': logMask |= GF_LOG_XREF; break;
        case 'r': logMask |= GF_LOG_RES; break;
        case 'f': logMask |= GF_LOG_FONT; break;
        case 'i': logMask |= GF_LOG_IMAGE; break;
        case 's': logMask |= GF_LOG_SHADE; break;
        case 'p': logMask |= GF_LOG_PAGE; break;
        case 'd': logMask |= GF_LOG_DEBUG; break;
        case 'n': logMask |= GF_LOG_INFO; break;
        case 'w': logMask |= GF_LOG_WARN; break;
        case 'e':
        case 'l': logMask |= GF_LOG_ERROR; break;
        case 'a': logMask |= 0xFFFF; break;
        default: break;
        }
    }
}

// The prefix is produced for every new line but deliberately not printed: the log carries
// the messages alone, which keeps its lines comparable with other tools' output.
void discardPrefix(const char*, ...) {}

int nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Monotonic milliseconds, used only as differences.
    return static_cast<int>(static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

Gf_Error* const gf_outOfMemory = &outOfMemoryRecord;
Gf_Error* const gf_ioNeedIn = &needInRecord;
Gf_Error* const gf_ioNeedOut = &needOutRecord;
Gf_Error* const gf_ioDone = &doneRecord;

Gf_Error* gf_SetError(const char* function, const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fillRecord(function, file, line, format, args);
    va_end(args);
    gf_LogError("%s:%d: %s(): %s\n", liveRecord.file, liveRecord.line, liveRecord.function,
                liveRecord.message);
    return &liveRecord;
}

Gf_Error* gf_ChainError(Gf_Error* cause, const char* function, const char* file, int line,
                        const char* format, ...) {
    // The cause may be the live record itself: capture its text before overwriting it.
    char causeText[sizeof(Gf_Error::message) + 1024];
    causeText[0] = 0;
    if (cause) {
        std::snprintf(causeText, sizeof causeText, "\n %s at line %d (%s : %s)", cause->message,
                      cause->line, cause->function, cause->file);
    }
    va_list args;
    va_start(args, format);
    fillRecord(function, file, line, format, args);
    va_end(args);
    gf_StrLCat(liveRecord.message, causeText, sizeof liveRecord.message);
    gf_LogError("%s:%d: %s(): %s\n", liveRecord.file, liveRecord.line, liveRecord.function,
                liveRecord.message);
    return &liveRecord;
}

Gf_Error* gf_GetError() { return &liveRecord; }

unsigned long long gf_ErrorCount() { return recordsFilled; }

namespace {
unsigned long long cutData = 0;
char lastCutData[512];
}  // namespace

void gf_NoteCutData(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(lastCutData, sizeof lastCutData, format, args);
    va_end(args);
    ++cutData;
}

unsigned long long gf_CutDataCount() { return cutData; }

const char* gf_LastCutData() { return lastCutData; }

Gf_Error* gf_CopyError(int code, const char* extra, const Gf_Error* source) {
    // When source is the live record or null, the message, function and file stay as they are;
    // only the flag, code and extra change, and line becomes 0.
    if (source != &liveRecord && source) {
        std::memcpy(liveRecord.message, source->message, sizeof liveRecord.message);
        std::memcpy(liveRecord.function, source->function, sizeof liveRecord.function);
        std::memcpy(liveRecord.file, source->file, sizeof liveRecord.file);
    }
    ++recordsFilled;
    liveRecord.flag = 1;
    liveRecord.line = 0;
    liveRecord.code = code;
    copyField(liveRecord.extra, sizeof liveRecord.extra, extra);
    return &liveRecord;
}

const char* gf_QualifiedName(const char* pretty) {
    static char name[256];
    if (!pretty) return "";
    // The parameter list starts at the first "(" that is not part of "operator()".
    const char* paren = std::strchr(pretty, '(');
    // Example: in "void A::operator()(int)" the first "(" follows "operator", so the search
    // resumes two characters on and finds the "(" that opens the parameter list.
    while (paren && paren >= pretty + 8 && std::strncmp(paren - 8, "operator", 8) == 0)
        paren = std::strchr(paren + 2, '(');
    if (!paren) paren = pretty + std::strlen(pretty);
    const char* start = paren;
    int angle = 0;
    // Walks back to the first space, "*" or "&" outside angle brackets, so "int ns::f<a, b>(int)"
    // gives "ns::f<a, b>"; the result sits in one static buffer that each call overwrites, cut to
    // 255 characters.
    while (start > pretty) {
        char c = start[-1];
        if (c == '>') angle++;
        else if (c == '<') angle--;
        else if ((c == ' ' || c == '*' || c == '&') && angle == 0) break;
        --start;
    }
    size_t n = static_cast<size_t>(paren - start);
    if (n >= sizeof name) n = sizeof name - 1;
    std::memcpy(name, start, n);
    name[n] = 0;
    return name;
}

Gf_WarnSink gf_SetWarnSink(Gf_WarnSink sink) {
    Gf_WarnSink old = warnSink;
    // A null sink restores the do-nothing sink, so warnSink is never null; the previous sink is
    // returned so that a caller can put it back.
    warnSink = sink ? sink : noWarn;
    return old;
}

void gf_Warn(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    // The first vsnprintf only measures, on a copy, because formatting uses up a va_list; the text
    // is then formatted into a buffer of that size. The warning is dropped if measuring or malloc
    // fails.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n >= 0) {
        char* text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (text) {
            std::vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
            warnSink(text);
            std::free(text);
        }
    }
    va_end(args);
}

void gf_ResetLog() {
    // Sets the mask back to its unread value so the next log call reads LIBCORRAN_LOG again, and
    // clears the indentation state.
    logMask = 0x80;
    braceDepth = 0;
    lineEnded = true;
}

void gf_Log(const char* format, unsigned bit, const char* label, va_list args) {
    // 0x80 means "not read yet"; a value of only "n" ends there too and is read again.
    if (logMask == 0x80) readLogMask();
    if ((bit & logMask) == 0) return;
    // A "}" in the format lowers the depth before this line is printed and a "{" raises it
    // afterwards, so the depth follows nested blocks; lineEnded makes the prefix work happen only
    // at the start of a line.
    if (std::strchr(format, '}') && braceDepth > 0) braceDepth--;
    if (lineEnded) {
        discardPrefix("%s: ", label);
        for (int i = 0; i < braceDepth; ++i) discardPrefix("  ");
    }
    std::vprintf(format, args);
    std::fflush(stdout);
    if (std::strchr(format, '{')) braceDepth++;
    lineEnded = std::strchr(format, '\n') != nullptr;
}

// Each channel forwards its arguments to gf_Log with its mask bit and a five-character label.
#define GF_LOG_CHANNEL(fn, bit, label)         \
    void fn(const char* format, ...) {         \
        va_list args;                          \
        va_start(args, format);                \
        gf_Log(format, bit, label, args);      \
        va_end(args);                          \
    }
GF_LOG_CHANNEL(gf_LogXref, GF_LOG_XREF, " xref")
GF_LOG_CHANNEL(gf_LogRes, GF_LOG_RES, "  res")
GF_LOG_CHANNEL(gf_LogFont, GF_LOG_FONT, " font")
GF_LOG_CHANNEL(gf_LogImage, GF_LOG_IMAGE, "image")
GF_LOG_CHANNEL(gf_LogShade, GF_LOG_SHADE, "shade")
GF_LOG_CHANNEL(gf_LogPage, GF_LOG_PAGE, " page")
GF_LOG_CHANNEL(gf_LogDebug, GF_LOG_DEBUG, "debug")
GF_LOG_CHANNEL(gf_LogInfo, GF_LOG_INFO, " info")
GF_LOG_CHANNEL(gf_LogError, GF_LOG_ERROR, "error")
GF_LOG_CHANNEL(gf_LogFilter, GF_LOG_FILTER, "flter")
#undef GF_LOG_CHANNEL

Gf_LapTimer::Gf_LapTimer()
    : running(0), totalMs(0), startTick(0), lapCount(0), lapMs(), lapNames(), lastLapTick(0) {
    for (auto& n : lapNames) n = "";
}

void Gf_LapTimer::start() {
    startTick = lastLapTick = nowMs();
    running = 1;
}

void Gf_LapTimer::stop() {
    // totalMs adds up across start and stop pairs.
    totalMs += nowMs() - startTick;
    running = 0;
}

int Gf_LapTimer::addLap(const char* name) {
    // At most 32 laps are kept; later calls record nothing and return 32. Each lap holds the
    // milliseconds since the previous lap, or since start for the first lap.
    if (lapCount >= 32) return lapCount;
    int now = nowMs();
    lapNames[lapCount] = name;
    lapMs[lapCount] = now - lastLapTick;
    lastLapTick = now;
    return ++lapCount;
}

int gf_StrLCat(char* dst, const char* src, int size) {
    int dlen = 0;
    while (dlen < size && dst[dlen]) dlen++;
    int slen = static_cast<int>(std::strlen(src));
    // If dst has no terminator within size bytes, nothing is written. As with strlcat, the return
    // is the length the full result would have, so a value of size or more means src was cut: dst
    // "ab", src "cdef" and size 5 give "abcd" and return 6.
    if (dlen == size) return size + slen;
    int room = size - dlen - 1;
    int n = slen < room ? slen : room;
    std::memcpy(dst + dlen, src, static_cast<size_t>(n));
    dst[dlen + n] = 0;
    return dlen + slen;
}

char* gf_StrSep(char** cursor, const char* delimiters) {
    if (!cursor || !*cursor) return nullptr;
    char* start = *cursor;
    // Splits at the first delimiter, writes a terminator there and moves the cursor past it; when
    // no delimiter is left, the cursor becomes null and the next call returns null. Example: "a,b"
    // gives "a", then "b", then null.
    char* p = start + std::strcspn(start, delimiters);
    if (*p) {
        *p = 0;
        *cursor = p + 1;
    } else {
        *cursor = nullptr;
    }
    return start;
}

void gf_RandomName(char* buffer, int length) {
    static const char alphabet[] = "PQLAMZNXKOISWEDCVFRTGBHJYU";
    // Letters come from rand, so the sequence follows the seed given to srand; buffer needs length
    // + 1 bytes.
    for (int i = 0; i < length; ++i) buffer[i] = alphabet[std::rand() % 26];
    buffer[length < 0 ? 0 : length] = 0;
}
