// Data cut short by a fault in it. A decoder that keeps the data before such a fault, rather
// than failing, notes the fault here (after warning of it). Readers that need the whole data (a
// page's content) compare the count around their read to tell data cut short from data read
// whole; the text says why it was cut.
#pragma once

#include <string>

void gf_NoteCutData(const char* format, ...) __attribute__((format(printf, 1, 2)));
unsigned long long gf_CutDataCount();
const char* gf_LastCutData();

// Runs read (a read of data that may be kept cut short) and hands back what it returns; cut gets
// why the data was cut when the read noted a cut, else it is cleared.
template <class Read>
auto gf_ReadNotingCut(std::string* cut, Read&& read) -> decltype(read()) {
    cut->clear();
    const unsigned long long before = gf_CutDataCount();
    auto result = read();
    if (gf_CutDataCount() != before) *cut = gf_LastCutData();
    return result;
}
