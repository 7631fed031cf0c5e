/*
 * Gives each dash pattern its own copy of the lengths, so two strokes never share one array, and
 * copies a colour state member by member through each member's own assignment.
 */
#include "resources/gstate.h"

#include <cstring>

#include "resources/colorspace.h"

Pdf_DashArray& Pdf_DashArray::operator=(const Pdf_DashArray& o) {
    count = o.count;
    phase = o.phase;
    // Self-assignment stops here, after copying count and phase onto themselves, so the values are
    // not freed before they are read.
    if (this == &o) return *this;
    delete[] values;
    values = nullptr;
    if (o.values && o.count > 0) {
        values = new double[static_cast<size_t>(o.count)];
        std::memcpy(values, o.values, sizeof(double) * static_cast<size_t>(o.count));
    }
    return *this;
}

Pdf_DashArray::~Pdf_DashArray() { delete[] values; }

void Pdf_DashArray::set(const double* src, int n, double newPhase) {
    delete[] values;
    values = nullptr;
    count = 0;
    phase = newPhase;
    // A null or empty source leaves a solid line with the new phase.
    if (!src || n <= 0) return;
    values = new double[static_cast<size_t>(n)];
    std::memcpy(values, src, sizeof(double) * static_cast<size_t>(n));
    count = n;
}

// A new colour state starts in DeviceGray.
Pdf_Material::Pdf_Material() : colorSpace(gDeviceGray) {}

Pdf_Material::Pdf_Material(const Pdf_Material& o) { *this = o; }

Pdf_Material& Pdf_Material::operator=(const Pdf_Material& o) {
    if (this == &o) return *this;
    kind = o.kind;
    colorSpace = o.colorSpace;
    std::memcpy(values, o.values, sizeof values);
    indexedSpace = o.indexedSpace;
    index = o.index;
    pattern = o.pattern;
    shade = o.shade;
    colorSpaceName = o.colorSpaceName;
    patternName = o.patternName;
    return *this;
}
