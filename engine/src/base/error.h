// The engine's error record, warnings, debug log and small text helpers.
#pragma once

#include <cstdarg>
#include <cstddef>

struct Gf_Error {
    int flag;
    char message[4096];
    char file[256];
    char function[256];
    int line;
    int code;
    char extra[256];
};

extern Gf_Error* const gf_outOfMemory;
extern Gf_Error* const gf_ioNeedIn;
extern Gf_Error* const gf_ioNeedOut;
extern Gf_Error* const gf_ioDone;

Gf_Error* gf_SetError(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
Gf_Error* gf_ChainError(Gf_Error* cause, const char* function, const char* file, int line,
                        const char* format, ...) __attribute__((format(printf, 5, 6)));
Gf_Error* gf_GetError();
Gf_Error* gf_CopyError(int code, const char* extra, const Gf_Error* source);
// How many times the live record has been filled (set, chained or copied into). A step that
// gives up without filling it leaves the count as it was: its caller can tell the step's own
// error from one an earlier step left behind.
unsigned long long gf_ErrorCount();

// Strips a compiler's pretty function text ("Gf_Error* Pdf_File::load(int)") to the
// qualified name ("Pdf_File::load"). Returns a pointer into a static buffer.
const char* gf_QualifiedName(const char* prettyFunction);

// Convenience for engine code: the reporting function's qualified name is taken from the
// compiler. Code that must name a specific function calls gf_SetError directly.
#define GF_ERROR(...) gf_SetError(gf_QualifiedName(__PRETTY_FUNCTION__), __FILE__, __LINE__, __VA_ARGS__)
#define GF_CHAIN(cause, ...) \
    gf_ChainError((cause), gf_QualifiedName(__PRETTY_FUNCTION__), __FILE__, __LINE__, __VA_ARGS__)

// True for every non-null result other than the three filter results.
inline bool gf_IsFailure(const Gf_Error* e) {
    return e != nullptr && e != gf_ioNeedIn && e != gf_ioNeedOut && e != gf_ioDone;
}

typedef void (*Gf_WarnSink)(const char* text);
void gf_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The sink is a process-wide function pointer; the default drops the text. Tests install
// their own to see warnings.
Gf_WarnSink gf_SetWarnSink(Gf_WarnSink sink);

// Debug log channels, switched on by letters in LIBCORRAN_LOG.
enum : unsigned {
    GF_LOG_XREF = 0x1,
    GF_LOG_RES = 0x2,
    GF_LOG_FONT = 0x4,
    GF_LOG_IMAGE = 0x8,
    GF_LOG_SHADE = 0x10,
    GF_LOG_PAGE = 0x20,
    GF_LOG_DEBUG = 0x40,
    GF_LOG_INFO = 0x80,
    GF_LOG_WARN = 0x100,
    GF_LOG_ERROR = 0x200,
    GF_LOG_FILTER = 0x400,
};

void gf_Log(const char* format, unsigned bit, const char* label, va_list args);
void gf_LogXref(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogRes(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogFont(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogImage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogShade(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogPage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gf_LogFilter(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forces the next log call to read LIBCORRAN_LOG again (tests change it).
void gf_ResetLog();

class Gf_LapTimer {
public:
    Gf_LapTimer();
    void start();
    void stop();
    int total() const { return totalMs; }
    int lapTime(int n) const { return (n >= 0 && n < 32) ? lapMs[n] : 0; }
    int addLap(const char* name);

    int running;
    int totalMs;
    int startTick;
    int lapCount;
    int lapMs[32];
    const char* lapNames[32];
    int lastLapTick;
};

int gf_StrLCat(char* destination, const char* source, int size);
char* gf_StrSep(char** cursor, const char* delimiters);
void gf_RandomName(char* buffer, int length);
