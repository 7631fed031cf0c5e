// What reading and drawing a page left out, as render and content report it. The warnings of
// the run are held back while a page is read and drawn, so that the line of an incomplete page
// comes first: its first cause as "corran: page N: MESSAGE", then every warning (the other
// causes among them) as "corran: warning: MESSAGE".
#pragma once

#include <string>
#include <vector>

class CorranPageReport {
public:
    // Holds the engine's warnings from now on.
    CorranPageReport();
    // Prints the warnings still held and lets warnings through again.
    ~CorranPageReport();
    CorranPageReport(const CorranPageReport&) = delete;
    CorranPageReport& operator=(const CorranPageReport&) = delete;

    // A cause that makes the page incomplete, in the order met: a piece left out (already
    // warned, with the same message) or the error that stopped the content (not warned).
    void cause(const std::string& message, bool warned);
    // Prints the page's line when it has a cause, then the warnings held and the causes not
    // warned yet; returns 3 for an incomplete page, else 0, and starts over for the next page.
    int finish(int page);

private:
    struct Cause {
        std::string message;
        bool warned;
    };
    std::vector<Cause> causes_;
};
