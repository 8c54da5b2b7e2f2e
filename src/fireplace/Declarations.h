#pragma once

#include <QString>
#include <optional>

// The small vocabulary that the fire, the room, the overlay and the lofi engine share.

// The season of a room; chooses the overlay's effect and how cold shows on glass.
enum class Season { winter, spring, summer, autumn };

// The raw text of a season ("winter", "spring", "summer", "autumn").
QString rawValue(Season season);
// The season whose raw text equals the text exactly (case-sensitive), or nothing.
std::optional<Season> seasonFromRaw(const QString& text);

// How cold shows on glass: ice crystals, fogged-up condensation, or nothing.
enum class ColdStyle { frost, mist, none };

// The particle effect an overlay draws over the whole screen.
enum class ScreenEffect { snow, leaves, petals, fireflies };

// What falls behind a room's window panes.
enum class Weather { snow, rain };
