#pragma once

// Shared pieces of the two painted rooms: a one-point perspective, surface textures
// and the log pictures.

#include "Room.h"

// Eye at height 1 above the floor, y down, z away from the viewer.
struct Persp {
    double vx, vy, f;
    QPointF at(double X, double Y, double Z) const { return {vx + f * X / Z, vy + f * Y / Z}; }
    // Floor point (height 1) under a screen point.
    double floorZ(double y) const { return f / std::max(y - vy, 1e-6); }
};

QPainterPath quad(QPointF a, QPointF b, QPointF c, QPointF d);

// Surface textures; coordinates in eye heights unless said otherwise.
Vec3 logWall(double along, double Y, double ceilingY, double diameter, std::uint32_t seed);
Vec3 fieldStone(double X, double Y, double scale, std::uint32_t seed, Vec3 tint = {1, 1, 1});
Vec3 brick(double X, double Y, double brickW, double brickH, std::uint32_t seed, Vec3 base);
Vec3 planks(double across, double along, double width, std::uint32_t seed, Vec3 base);
Vec3 woodGrain(double along, double across, std::uint32_t seed, Vec3 base);
Vec3 plaster(double x, double y, std::uint32_t seed, Vec3 base);
Vec3 wicker(double u, double v, std::uint32_t seed);

// A log seen from the side with alpha, w x h pixels; birch gives white bark.
QImage logSprite(int w, int h, std::uint32_t seed, bool birch);
// Paints a log lying in a basket, its cut end towards the viewer.
void paintLogEnd(Canvas& c, QPointF centre, double radius, std::uint32_t seed, bool birch);

// Paints a split piece of firewood, its end towards us: a wedge of the log between two
// angles (radians), bark only on the round side.
void paintSplitEnd(Canvas& c, QPointF centre, double radius, double from, double to, std::uint32_t seed, bool birch);
