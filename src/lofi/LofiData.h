#pragma once

#include "lofi/Lofi.h"

#include <array>
#include <cstdint>
#include <vector>

// Fixed tables that belong to particular scenes' paintings: where their lights, lit
// windows and stars sit, and run outlines of painted regions for masks.
//
// Position tables: x, y as fractions of the painting (top-left origin) for the Vec3
// tables, whose z is 0 except in sakuraLights (a light's area in pixels of a 640-wide
// picture); art pixels of the 320 x 180 grid for the Vec2 tables. Made once, on first
// read, safely from any thread.
//
// Run tables: triples (x0, y, x1) of the 320 x 180 grid, each covering columns
// x0...x1-1 of row y, x0 < x1 <= 320, y < 180, sorted by row and then by x0.
//
// The long tables and the run tables trace the paintings they belong to: tools/sceneart
// draws those regions and lights, paints the pictures through them and writes the tables
// (LofiDataTraced.cpp).
struct LofiData {
    static const std::vector<Vec3>& bulbs();         // rooftop string lights
    static const std::vector<Vec3>& wins();          // apartment: the town's lit windows
    static const std::vector<Vec3>& atticBulbs();    // attic fairy lights
    static const std::vector<Vec3>& ramenBulbs();    // ramen bar lights
    static const std::vector<Vec3>& sakuraLights();  // river lanterns; z an area
    static const std::vector<Vec3>& camperStars();   // stars over the lake
    static const std::vector<Vec3>& studyLights();   // the city's lit windows from the study
    static const std::vector<Vec2>& auroraStars();      // art pixels
    static const std::vector<Vec2>& greenhouseBulbs();  // art pixels
    static const std::vector<Vec2>& lighthouseStars();  // art pixels

    static const std::vector<std::uint16_t>& apartmentGlass();
    static const std::vector<std::uint16_t>& laundromatGlass();
    static const std::vector<std::uint16_t>& ramenGlass();
    static const std::vector<std::uint16_t>& ramenStreet();
    static const std::vector<std::uint16_t>& auroraGlow();
    static const std::vector<std::uint16_t>& greenhouseOutside();
    static const std::vector<std::uint16_t>& dinerNeon();
};

// One band of a flame: it reaches up to `stop` of the flame's height.
struct FlameStop {
    float stop = 0;
    Vec3 col;
};

// The flame's colour bands from its base upwards.
inline constexpr std::array<FlameStop, 4> flameSeg{{
    {0.22f, rgb(255, 241, 184)},
    {0.5f, rgb(255, 200, 71)},
    {0.8f, rgb(255, 127, 36)},
    {1.0f, rgb(212, 68, 27)},
}};
