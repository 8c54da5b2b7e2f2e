#pragma once

#include "platform/Screens.h"
#include "platform/x11/WindowList.h"

#include <string>
#include <vector>

// The --list-surfaces job: every screen and the snow surfaces its windows give, as text.
//
//   screen (0.0, 0.0, 1920.0, 1080.0) menu bar 0.0
//     id 4194311 top 120.0 x 100.0 w 640.0 dock false spans [102.0...738.0]
//
// One screen line per screen (its frame in window-server coordinates, the height taken
// from its top), then one line per surface in window-list order.
namespace SurfaceListing {

// A floating-point value in the shortest decimal that reads back to the same value, always
// with a fractional part ("25.0", "0.1", "-3.5"); exponent notation outside 1e-4 ... 2^53
// ("1e-05", "1e+16").
std::string number(double value);

// The listing's lines for the given window list and screens (platform order).
std::vector<std::string> lines(const std::vector<WindowInfo>& list, const std::vector<ScreenInfo>& screens);
std::vector<std::string> lines(const std::vector<WindowInfo>& list, const std::vector<ScreenInfo>& screens,
                               std::int32_t ownProcess);

// Runs the job: needs an X display for the screens (prints nothing without one). Always 0.
int run(int argc, char** argv);

} // namespace SurfaceListing
