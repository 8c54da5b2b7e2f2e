#pragma once

// One room of the generator: its layout in art coordinates (the same numbers place the
// painted features and are written to layout.json), the layers it paints once, and the
// lighting that turns those layers into the ten paintings.

#include "Art.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

enum class Time { dawn, day, sunset, dusk, night };
inline constexpr Time allTimes[] = {Time::dawn, Time::day, Time::sunset, Time::dusk, Time::night};
const char* timeName(Time t);

// A painted log of the pile, in fractions of the firebox.
struct LogDef {
    int tex;
    double cx, cy;  // centre
    double w, h;    // size
    double angle;   // degrees
    double shade;
    int depth;
};

struct RoomDef {
    QString name;
    int width = 1920, height = 1080;  // art grid: the painting, or the pixel-art grid
    int pixel = 0;                    // pixel rooms: painting pixels per art pixel
    QRectF firebox, basket;           // art coordinates
    QPointF matchbox;
    std::vector<QRectF> panes;
    std::optional<QRectF> glassRect;
    std::vector<double> logTops;
    std::vector<LogDef> logs;
    int dragTex = 0;
    double dragAngle = -14, dragScale = 1.0;
    double flameCeil = 0;
    std::optional<std::pair<double, double>> arch;
    bool openFire = false;
    QString weather;   // "" for none written
    QString season;
    std::vector<std::pair<QString, QString>> ambience;
    bool grate = false;

    int outWidth() const { return pixel ? width * pixel : width; }
    int outHeight() const { return pixel ? height * pixel : height; }
    QString layoutJson() const;
};

// How a time of day lights a room and its view.
struct TimeLight {
    Vec3 ambient;   // light everywhere in the room
    Vec3 window;    // light through the windows, at full window reach
    Vec3 outdoor;   // light on the scenery outside
    Vec3 skyTop, skyHorizon;
    double stars = 0;     // 0..1
    double moon = 0;      // 0..1
    double lamps = 0;     // lit windows and lanterns outside, 0..1
    Vec3 sun;             // a low sun's glow near the horizon (dawn and sunset)
};

enum class Climate { snowy, rainy, summer };
TimeLight timeLight(Time t, Climate climate);

// What is seen through the windows: scenery painted once, lit by each time of day.
struct Outdoor {
    Canvas albedo;        // scenery colours
    Map cover;            // scenery coverage; the sky shows where 0
    Map haze;             // how far away: mixes towards the horizon colour
    Map lamps;            // windows and lanterns that light up at dusk
    Map snowSky;          // unused by default
    double topY = 0, horizonY = 0;  // the sky gradient runs between these rows
    QPointF sunAt, moonAt;
    double moonRadius = 16;
    std::uint32_t starSeed = 7;
    double starDensity = 0.0025;
    bool pixel = false;
    QRect box;            // only this part is rendered
    Canvas render(const TimeLight& light) const;
};
Outdoor makeOutdoor(int w, int h, QRect box);

struct RoomLayers {
    Canvas albedo;      // surface colours, art grid
    Map ambient;        // ambient reach (occlusion), 1 in the open
    Map window;         // window light reach
    Map fireReach;      // firelight reach multiplier (occlusion, facing)
    Map glass;          // where the outside shows through glass, 0..1
    Map emissive;       // lamps inside that glow whatever the time (lit only), 0..1
    QPointF fireSource; // art coordinates
    double fireRadius = 400;
    double fireStrength = 1.6;
    std::function<Canvas(const TimeLight&)> exterior;  // full art grid; read where glass > 0
    QImage grate;       // premultiplied, firebox-sized in art pixels; null without a grate
    std::vector<QImage> logSprites;  // final resolution, with alpha
    Climate climate = Climate::snowy;
    bool outdoors = false;  // lit by the outdoor light instead of a room's
};

struct RoomArt {
    RoomDef def;
    std::function<RoomLayers(const RoomDef&)> paint;
};

// The eight rooms.
RoomArt lodgeRoom();
RoomArt mapleRoom();
std::vector<RoomArt> pixelRooms();
std::vector<RoomArt> allRooms();

// Turns layers into one painting at the art grid's size.
QImage compose(const RoomDef& def, const RoomLayers& layers, Time time, bool lit);
// Writes every file of a room into the folder; returns false with a message on failure.
bool writeRoom(const RoomArt& art, const QString& folder, QString* error);
