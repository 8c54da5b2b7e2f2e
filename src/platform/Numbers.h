#pragma once

#include <numbers>

// π and a whole turn in the float that drawing and sound compute in, one constant for all.
inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
