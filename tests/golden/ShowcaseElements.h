#pragma once

// The small elements of the showcase's picture, which the golden rule (a share of the whole
// picture) cannot see vanish: each must show, in its own colour, where its golden picture shows
// it.

#include <cstdint>
#include <string>
#include <vector>

#include "golden/ImageCompare.h"

namespace ox::test {

struct ShowcaseElement {
    const char *name;
    uint32_t left, top, right, bottom; // the area it moves in, in the 640 x 360 picture (right, bottom excluded)
    uint8_t red, green, blue;
    int tolerance;       // per channel, out of 255
    uint32_t minPixels;  // a golden picture shows at least this many of its pixels
};

extern const std::vector<ShowcaseElement> SHOWCASE_ELEMENTS;

// Whether the pixel at p (RGBA) has the element's colour.
bool hasColourOf(const ShowcaseElement &element, const uint8_t *p);

// The elements missing from the capture: the golden pixels of the element's colour in its area,
// of which fewer than nine in ten have that colour in the capture too. An element the golden
// itself shows too little of is reported as well (the table is then wrong). One line each.
std::vector<std::string> missingElements(const RgbaImage &captured, const RgbaImage &golden);

} // namespace ox::test
