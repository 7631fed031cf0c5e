// Data cut short by a fault in it. A decoder that keeps the data before such a fault, rather
// than failing, notes the fault here (after warning of it). Readers that need the whole data (a
// page's content) compare the count around their read to tell data cut short from data read
// whole; the text says why it was cut.
#pragma once

void gf_NoteCutData(const char* format, ...) __attribute__((format(printf, 1, 2)));
unsigned long long gf_CutDataCount();
const char* gf_LastCutData();
