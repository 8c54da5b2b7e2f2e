#pragma once

#include "devmodes/ShotKit.h"

#include <QDir>
#include <QString>

#include <memory>
#include <optional>

class RoomScene;

// Two tests of the render test that draw a room's fire for the web site, chosen by
// TOLVEK_SITE_FRAMES and TOLVEK_SITE_FIRE: the steps of lighting the fire with cold and
// lit frame pairs, and the burning fire cropped at every time of day. Every picture is
// 1440 x 900 pixels, one pixel per point. Main thread; every frame is waited for.
namespace RenderTest {

// The most frames one sequence may ask for: half a minute at 24 frames per second. A
// whole picture is a file of about a megabyte, so a run stays within a few gigabytes;
// a count beyond this fills the disk, not a web page.
inline constexpr int maxSiteFrames = 24 * 30;

// "scene,time,count,fps".
struct SiteFramesJob {
    std::shared_ptr<const RoomScene> scene;
    QString time;
    int count = 0;
    double fps = 0;
};

// "scene,count,fps,x,y,w,h": the crop in pixels of the 1440 x 900 picture, origin top left.
struct SiteFireJob {
    std::shared_ptr<const RoomScene> scene;
    int count = 0;
    double fps = 0;
    long long x = 0, y = 0, w = 0, h = 0;
};

// The value split at commas (empty pieces dropped), its numbers read whole and its room
// loaded. Nothing for a wrong number of pieces, a number that does not parse, a room that
// does not load, a negative count or one above maxSiteFrames, or a rate that is not a
// positive finite number or whose last frame time is not finite. A count or rate that
// reads but is out of range says why in *why.
std::optional<SiteFramesJob> siteFramesJob(const QString& value, QString* why = nullptr);
std::optional<SiteFireJob> siteFireJob(const QString& value, QString* why = nullptr);

// The lines printed for a value that is refused.
QString siteFramesUsage();
QString siteFireUsage();

// The scene time of frame i at `fps` frames per second: 10 + i / fps.
float siteTime(int i, double fps);

// The tests themselves: the usage line for a refused value, else the pictures in `out`
// and one closing line.
void siteFrames(const QString& value, const QDir& out, const Printer& print);
void siteFire(const QString& value, const QDir& out, const Printer& print);

} // namespace RenderTest
