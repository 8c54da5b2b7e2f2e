#include "Paint.h"
#include "Kit.h"
#include "Traced.h"
#include "paintings/Paintings.h"

#include "lofi/LofiData.h"
#include "scenes/ApartmentScene.h"
#include "scenes/AtticScene.h"
#include "scenes/AuroraScene.h"
#include "scenes/BusScene.h"
#include "scenes/CrossingScene.h"
#include "scenes/CamperScene.h"
#include "scenes/DinerScene.h"
#include "scenes/GreenhouseScene.h"
#include "scenes/KitchenScene.h"
#include "scenes/LaundromatScene.h"
#include "scenes/LibraryScene.h"
#include "scenes/LighthouseScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/MarketScene.h"
#include "scenes/RamenScene.h"
#include "scenes/RecordsScene.h"
#include "scenes/RooftopScene.h"
#include "scenes/SakuraScene.h"
#include "scenes/SnowStreetScene.h"
#include "scenes/StationScene.h"
#include "scenes/StoreScene.h"
#include "scenes/StreetScene.h"
#include "scenes/StudyScene.h"
#include "scenes/TrainScene.h"
#include "scenes/VerandaScene.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using namespace sceneart;

namespace {

using Painter = std::function<void(Canvas&, const LofiSpec&)>;

const std::map<QString, Painter>& painters()
{
    static const std::map<QString, Painter> table{
        {"street", paintStreet},
        {"rooftop", paintRooftop},
        {"train", paintTrain},
        {"apartment", paintApartment},
        {"laundromat", paintLaundromat},
        {"attic", paintAttic},
        {"camper", paintCamper},
        {"ramen", paintRamen},
        {"sakura", paintSakura},
        {"crossing", paintCrossing},
        {"snowstreet", paintSnowStreet},
        {"study", paintStudy},
        {"library", [](Canvas& k, const LofiSpec& s) {
             k.room(c(70, 45, 35), c(60, 35, 25), 0.7);
             // The shelves: dark uprights and boards, rows of spines in leather colours.
             k.rect(0.445, 0.17, 1, 0.62, c(50, 32, 24));
             for (double y = 0.2; y < 0.6; y += 0.1) {
                 for (double x = 0.45; x < 1;) {
                     const double bw = k.rnd.range(0.004, 0.009), bh = k.rnd.range(0.055, 0.08);
                     const QColor leather[] = {c(120, 40, 40), c(50, 70, 110), c(60, 90, 60), c(150, 110, 60), c(90, 50, 70)};
                     const QColor col = leather[int(k.rnd.unit() * 5) % 5];
                     k.rect(x, y + 0.08 - bh, x + bw, y + 0.08, col);
                     k.rect(x, y + 0.08 - bh * 0.8, x + bw, y + 0.08 - bh * 0.78, c(200, 170, 90));  // gilt bands
                     k.rect(x, y + 0.08 - bh * 0.25, x + bw, y + 0.08 - bh * 0.23, c(200, 170, 90));
                     x += bw + (k.rnd.unit() < 0.08 ? 0.01 : 0.0005);
                 }
                 k.rect(0.445, y + 0.08, 1, y + 0.09, c(80, 52, 36));
                 k.rect(0.445, y + 0.08, 1, y + 0.082, c(110, 76, 52));
             }
             for (double x = 0.445; x < 1; x += 0.11)
                 k.rect(x, 0.17, x + 0.008, 0.62, c(70, 46, 32));
             k.poly({{0.93, 0.15}, {0.945, 0.15}, {0.99, 0.72}, {0.975, 0.72}}, c(110, 76, 50));  // the ladder
             for (double t = 0.1; t < 1; t += 0.12)
                 k.rect(0.93 + 0.045 * t - 0.012, 0.15 + 0.57 * t, 0.93 + 0.045 * t + 0.02, 0.15 + 0.57 * t + 0.006, c(130, 92, 60));
             k.rect(0.09, 0.02, 0.43, 0.7, c(40, 30, 25));
             outsideThrough(k, s.masks[0], c(10, 15, 35), c(40, 45, 70), true, false, 0.6);
             for (const LofiMask::Quad& l : LibraryScene::lamps()) {
                 k.glow(l[0], l[1], l[2] * 16 / 9, c(255, 210, 140), 0.6);
                 k.rect(l[0] - 0.0015, l[3], l[0] + 0.0015, 0.71, c(150, 120, 60));  // the brass stem and foot
                 k.ellipse(l[0], 0.71, 0.012, 0.006, c(150, 120, 60));
                 k.rect(l[0] - 0.02, l[3] - 0.012, l[0] + 0.02, l[3] + 0.01, c(40, 110, 60));
             }
             // The reading table under the lamps, with the mug whose steam rises at its rim.
             QLinearGradient top(QPointF(0, 0.7), QPointF(0, 0.8));
             top.setColorAt(0, c(120, 80, 52));
             top.setColorAt(1, c(86, 54, 36));
             k.p.fillRect(QRectF(0.46, 0.7, 0.54, 0.1), top);
             k.rect(0.46, 0.7, 1, 0.704, c(150, 106, 70));
             k.rect(0.46, 0.8, 1, 0.83, c(60, 38, 26));
             k.rect(0.5, 0.83, 0.52, 1, c(56, 36, 24));
             k.rect(0.94, 0.83, 0.96, 1, c(56, 36, 24));
             k.rect(0.6, 0.715, 0.7, 0.74, c(230, 220, 196));  // an open book
             k.rect(0.649, 0.715, 0.651, 0.74, c(180, 160, 130));
             const Vec2 mug = LibraryScene::mug;
             k.rect(mug.x - 0.009, mug.y, mug.x + 0.009, mug.y + 0.035, c(225, 215, 200));
             k.ellipse(mug.x, mug.y, 0.009, 0.005, c(90, 55, 35));
             k.rect(mug.x + 0.009, mug.y + 0.008, mug.x + 0.014, mug.y + 0.025, c(200, 190, 175));
             // The wall clock above the shelves; the script draws its second hand.
             const Vec2 hub = LibraryScene::clockCentre;
             const double face = LibraryScene::clockLength * 1.25;
             k.ellipse(hub.x, hub.y, face + 0.004, (face + 0.004) * 16 / 9, c(70, 45, 30));
             k.ellipse(hub.x, hub.y, face, face * 16 / 9, c(235, 225, 200));
             for (int i = 0; i < 12; ++i) {
                 const double ang = i * 3.14159265358979 / 6;
                 const double mx = hub.x + 0.85 * face * std::cos(ang), my = hub.y + 0.85 * face * 16 / 9 * std::sin(ang);
                 k.ellipse(mx, my, 0.0012, 0.0012 * 16 / 9, c(60, 50, 45));
             }
             // The hour and minute hands stand still at ten past ten.
             wire(k, {hub, {float(hub.x - 0.6 * face * 0.5), float(hub.y - 0.6 * face * 16 / 9 * 0.866)}}, 6, c(40, 35, 30));
             wire(k, {hub, {float(hub.x + 0.85 * face * 0.866), float(hub.y - 0.85 * face * 16 / 9 * 0.5)}}, 4, c(40, 35, 30));
         }},
        {"aurora", [](Canvas& k, const LofiSpec& s) {
             k.room(c(100, 70, 50), c(80, 55, 40), 0.78);
             for (int y = 4; y < 136; y += 9) {  // the cabin's log wall
                 k.rect(0, y, 320, y + 1, c(70, 46, 32));
                 k.rect(0, y + 1, 320, y + 2, c(134, 96, 70));
                 for (int x = int(k.rnd.unit() * 40); x < 320; x += 40 + int(k.rnd.unit() * 30))
                     k.rect(x, y + 4, x + 3, y + 5, c(84, 58, 40));  // knots
             }
             // The stone chimney breast behind the stove.
             k.rect(186, 0, 252, 140, c(100, 96, 96));
             for (int y = 0; y < 140; y += 7)
                 for (int x = 186 + (y / 7 % 2) * 5; x < 252; x += 11) {
                     k.rect(x, y, std::min(x + 10, 252), y + 6, mix(c(120, 114, 112), c(86, 82, 84), k.rnd.unit()));
                     k.rect(x, y, std::min(x + 10, 252), y + 1, c(140, 134, 130));
                 }
             // The night outside the whole window: a snowy slope and pines under the sky.
             k.through(LofiMask::artPoly(AuroraScene::window()), [](Canvas& o) {
                 o.vgrad({0, 0, 320, 110}, c(5, 10, 30), c(26, 56, 76));
                 o.poly({{0, 96}, {60, 84}, {120, 92}, {180, 82}, {180, 180}, {0, 180}}, c(60, 80, 110));
                 o.vgrad({0, 104, 320, 76}, c(200, 214, 230), c(150, 170, 200));
                 for (int i = 0; i < 22; ++i) {
                     const double x = 12 + o.rnd.unit() * 160, base = 100 + o.rnd.unit() * 12, h = 10 + o.rnd.unit() * 14;
                     o.poly({{float(x), float(base - h)}, {float(x + h * 0.35), float(base)}, {float(x - h * 0.35), float(base)}},
                            c(14, 28, 36));
                     o.rect(x - 1, base - h * 0.5, x + 2, base - h * 0.5 + 1, c(200, 214, 230));  // snow on the boughs
                 }
             });
             // The aurora's curtains, violet at the ray tips and green at the hem.
             k.through(s.masks[1], [](Canvas& o) { o.vgrad({0, 0, 320, 78}, c(120, 80, 190), c(110, 255, 190)); });
             for (const Vec2& st : LofiData::auroraStars())
                 k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
             // The window's frame and glazing bars along its slanting edges.
             {  // the window's frame, all of it outside the glass
                 QPolygonF frame;
                 for (const auto& v : AuroraScene::window())
                     frame << QPointF(v.first, v.second);
                 QImage ring(artW, artH, QImage::Format_ARGB32);
                 ring.fill(Qt::transparent);
                 QPainter rp(&ring);
                 rp.setPen(QPen(c(70, 46, 32), 7));
                 rp.drawPolygon(frame);
                 rp.setPen(Qt::NoPen);
                 rp.setCompositionMode(QPainter::CompositionMode_Clear);
                 rp.setBrush(Qt::black);
                 rp.drawPolygon(frame);
                 rp.end();
                 k.p.drawImage(0, 0, ring);
             }
             k.rect(8, 136, 170, 141, c(120, 84, 58));  // the sill
             // Before the glass: an armchair, the desk with the laptop, the telescope on its
             // tripod and the side table with the mug.
             k.rect(4, 110, 31, 166, c(150, 50, 46));
             k.rect(4, 110, 31, 114, c(180, 70, 60));
             for (int y = 118; y < 166; y += 8)
                 k.rect(4, y, 31, y + 1, c(110, 36, 36));
             for (int x = 8; x < 31; x += 8)
                 k.rect(x, 110, x + 1, 166, c(110, 36, 36));
             k.rect(28, 139, 74, 143, c(140, 98, 64));
             k.rect(28, 143, 74, 146, c(100, 70, 46));
             k.rect(30, 146, 33, 172, c(100, 70, 46));
             k.rect(69, 146, 72, 172, c(100, 70, 46));
             k.rect(33, 152, 69, 154, c(100, 70, 46));
             k.rect(28, 120, 40, 139, c(90, 130, 90));  // a plant on the desk
             for (int i = 0; i < 10; ++i)
                 k.ellipse(34 + k.rnd.range(-5, 5), 124 + k.rnd.range(-4, 8), 3, 2, c(60, 120, 70));
             k.rect(30, 132, 38, 139, c(170, 100, 70));
             k.rect(42, 124, 61, 136, c(30, 32, 40));  // the laptop
             k.rect(43, 125, 60, 135, c(120, 190, 240));
             k.rect(39, 136, 64, 139, c(60, 62, 70));
             k.poly(std::vector<Vec2>{{78, 99}, {86, 95}, {122, 115}, {120, 126}, {110, 125}, {78, 109}}, c(60, 70, 96));
             k.poly(std::vector<Vec2>{{80, 100}, {86, 97}, {121, 116}, {119, 119}}, c(110, 124, 160));
             k.rect(110, 114, 122, 126, c(190, 160, 90));  // the brass ring of the objective
             k.rect(112, 116, 120, 124, c(40, 50, 70));
             for (const auto& leg : {std::pair{86.0, 153.0}, std::pair{96.0, 153.0}, std::pair{106.0, 153.0}}) {
                 k.p.setPen(QPen(c(70, 50, 36), 2));
                 k.p.drawLine(QPointF(96, 114), QPointF(leg.first, leg.second));
                 k.p.setPen(Qt::NoPen);
             }
             k.rect(98, 142, 118, 145, c(140, 98, 64));
             k.rect(100, 145, 102, 154, c(100, 70, 46));
             k.rect(114, 145, 116, 154, c(100, 70, 46));
             k.cup(108, 142, c(220, 210, 200));  // the mug
             // A rug on the boards, the stove and its firelight.
             k.ellipse(150, 164, 70, 12, c(120, 50, 50));
             k.ellipse(150, 164, 62, 9, c(160, 110, 70));
             k.ellipse(150, 164, 54, 7, c(130, 60, 56));
             k.rect(214, 0, 222, 104, c(35, 33, 37));  // the stove pipe
             k.glow(219, 128, 30, c(255, 140, 60), 0.15);
             k.rect(198, 104, 242, 150, c(40, 38, 42));  // the stove, its firebox and hearth
             k.rect(196, 102, 244, 105, c(55, 52, 58));
             k.rect(205, 120, 233, 137, c(22, 14, 12));
             k.rect(205, 136, 233, 138, c(90, 80, 75));
             k.rect(200, 150, 204, 156, c(30, 28, 32));
             k.rect(236, 150, 240, 156, c(30, 28, 32));
             k.rect(190, 156, 250, 160, c(110, 104, 100));
             k.rect(227, 95, 241, 102, c(150, 150, 160));  // the kettle
             k.rect(231, 93, 237, 95, c(120, 120, 130));
             k.rect(241, 96, 245, 98, c(150, 150, 160));
             k.rect(258, 100, 270, 150, c(90, 60, 40));  // logs stacked by the stove
             for (int y = 102; y < 150; y += 6)
                 for (int x = 258; x < 270; x += 6)
                     k.ellipse(x + 3, y + 3, 3, 3, c(170, 130, 90));
         }},
        {"greenhouse", [](Canvas& k, const LofiSpec& s) {
             k.room(c(70, 100, 80), c(80, 70, 55), 0.8);
             // The garden at night beyond all the glass: trees, a hedge, the lawn, rain; the
             // things before the glass are painted over it after.
             k.through(LofiMask::runs(LofiData::greenhouseOutside()), [](Canvas& o) {
                 o.vgrad({0, 0, 320, 120}, c(30, 40, 60), c(70, 90, 100));
                 for (int i = 0; i < 14; ++i)
                     o.ellipse(o.rnd.range(0, 320), o.rnd.range(70, 100), o.rnd.range(14, 30), o.rnd.range(16, 34), c(28, 48, 40));
                 o.rect(0, 104, 320, 180, c(46, 70, 50));
                 o.rect(0, 96, 320, 112, c(34, 58, 42));
                 o.weather(true, false);
             });
             const TracedRegion& glass = tracedRegion("greenhouseOutside");
             k.parts(glass.behind);  // rafters, purlins, posts
             k.parts(glass.front);   // beds, pots, canes
             // A wicker armchair with its cushion, a little desk, a stool for the teapot.
             {
                 const QColor cane = c(196, 156, 104), shade = c(150, 110, 70);
                 k.ellipse(120, 122, 26, 16, cane);
                 k.rect(94, 122, 146, 150, cane);
                 for (int y = 110; y < 150; ++y)
                     for (int x = 94; x < 146; ++x)
                         if (((x + y) % 4 == 0 || (x - y) % 4 == 0) && std::hypot((x - 120) / 26.0, (y - 122) / 16.0) < 1.0 + (y > 122) * 9)
                             k.rect(x, y, x + 1, y + 1, shade);
                 k.rect(88, 130, 100, 162, cane);  // the arms
                 k.rect(140, 130, 152, 162, cane);
                 k.rect(88, 130, 100, 132, c(220, 186, 130));
                 k.rect(140, 130, 152, 132, c(220, 186, 130));
                 k.rect(100, 144, 140, 152, c(150, 170, 130));  // the cushion
                 k.rect(100, 144, 140, 145, c(180, 200, 160));
                 k.rect(92, 152, 148, 172, cane);
                 for (int x = 93; x < 148; x += 3)
                     k.rect(x, 153, x + 1, 172, shade);
                 k.rect(94, 172, 98, 180, shade);
                 k.rect(142, 172, 146, 180, shade);
             }
             k.rect(26, 116, 63, 120, c(150, 110, 74));  // the desk
             k.rect(26, 116, 63, 117, c(190, 150, 104));
             k.rect(28, 120, 31, 136, c(110, 80, 54));
             k.rect(58, 120, 61, 136, c(110, 80, 54));
             k.rect(52, 108, 60, 116, c(180, 100, 70));  // a pot of herbs on it
             for (int i = 0; i < 6; ++i)
                 k.ellipse(56 + k.rnd.range(-4, 4), 106 + k.rnd.range(-2, 2), 2, 1.5, c(90, 150, 80));
             k.rect(66, 119, 88, 122, c(200, 200, 190));  // the stool
             k.rect(68, 122, 71, 126, c(150, 150, 140));
             k.rect(83, 122, 86, 126, c(150, 150, 140));
             for (const Vec2& b : LofiData::greenhouseBulbs())
                 k.rect(b.x, b.y, b.x + 1, b.y + 1, c(255, 220, 140));
             // The laptop on the desk and the teapot beside it.
             k.rect(30, 104, 47, 114, c(40, 45, 55));
             k.rect(31, 105, 46, 113, c(130, 180, 240));
             k.rect(27, 114, 50, 116, c(70, 75, 85));
             k.ellipse(75, 117, 7, 5, c(200, 90, 70));
             k.rect(69, 111, 75, 113, c(170, 70, 55));
             k.poly({{81, 116}, {86, 111}, {87, 112}, {82, 118}}, c(200, 90, 70));
         }},
        {"veranda", [](Canvas& k, const LofiSpec& s) {
             // A warm autumn afternoon: the sun high on the right behind the maples.
             QLinearGradient sky(QPointF(0, 0), QPointF(0, 0.55));
             sky.setColorAt(0, c(250, 214, 160));
             sky.setColorAt(1, c(236, 168, 112));
             k.p.fillRect(QRectF(0, 0, 1, 0.6), sky);
             k.glow(0.8, 0.16, 0.5, c(255, 240, 200), 0.7);
             // Far trees in the haze, then the garden's mossy ground and its bamboo fence.
             for (int i = 0; i < 220; ++i) {
                 const double y = k.rnd.range(0.38, 0.5);
                 k.ellipse(k.rnd.range(0, 1), y, k.rnd.range(0.015, 0.04), k.rnd.range(0.03, 0.06),
                           mix(mix(c(214, 140, 90), c(196, 150, 96), k.rnd.unit()), c(170, 110, 80), (y - 0.38) * 6));
             }
             QLinearGradient moss(QPointF(0, 0.5), QPointF(0, 1));
             moss.setColorAt(0, c(150, 140, 80));
             moss.setColorAt(1, c(84, 92, 50));
             k.p.fillRect(QRectF(0, 0.5, 1, 0.5), moss);
             k.rect(0, 0.47, 1, 0.56, c(170, 150, 100));
             for (double x = 0; x < 1; x += 0.011) {  // the fence's canes
                 k.rect(x, 0.465, x + 0.008, 0.56, mix(c(190, 170, 110), c(150, 128, 80), std::fmod(x * 37, 1.0)));
                 k.rect(x, 0.465, x + 0.0025, 0.56, c(210, 192, 140));
             }
             k.rect(0, 0.49, 1, 0.497, c(110, 80, 50));
             k.rect(0, 0.53, 1, 0.537, c(110, 80, 50));
             for (int i = 0; i < 1800; ++i) {  // moss and fallen leaves on the ground
                 const double x = k.rnd.unit(), y = k.rnd.range(0.56, 1);
                 QColor m = k.rnd.unit() < 0.6 ? mix(c(110, 120, 60), c(170, 160, 90), k.rnd.unit())
                                              : mix(c(210, 80, 40), c(240, 160, 60), k.rnd.unit());
                 m.setAlphaF(0.6);
                 k.ellipse(x, y, 0.002 + 0.004 * (y - 0.5), 0.0025 + 0.005 * (y - 0.5), m);
             }
             // The maples: dark trunks, then crowns of red and orange lit at their edges by the sun.
             k.poly({{0.56, 0.56}, {0.585, 0.56}, {0.58, 0.3}, {0.62, 0.18}, {0.61, 0.17}, {0.57, 0.28}, {0.55, 0.2},
                     {0.54, 0.21}, {0.565, 0.32}},
                    c(70, 44, 36));
             k.poly({{0.93, 0.58}, {0.955, 0.58}, {0.95, 0.3}, {0.99, 0.2}, {0.98, 0.19}, {0.94, 0.28}, {0.92, 0.3}},
                    c(70, 44, 36));
             const double crowns[][4] = {{0.58, 0.14, 0.17, 0.16}, {0.95, 0.12, 0.14, 0.16}, {0.42, 0.06, 0.1, 0.1},
                                         {0.78, 0.03, 0.12, 0.08}};
             for (const auto& cr : crowns)
                 for (int i = 0; i < 240; ++i) {
                     const double a = k.rnd.unit() * 6.2832, r = std::sqrt(k.rnd.unit());
                     const double x = cr[0] + cr[2] * r * std::cos(a), y = cr[1] + cr[3] * r * std::sin(a);
                     const double sun = std::clamp(1 - std::hypot((x - 0.8) * 1.6, y - 0.16) * 2.2, 0.0, 1.0);
                     const double lit = std::clamp(0.25 + 0.6 * r * (1 - (y - cr[1]) / cr[3]) * 0.6 + sun * 0.5 +
                                                       k.rnd.range(-0.15, 0.15),
                                                   0.0, 1.0);
                     QColor col = mix(mix(c(150, 40, 30), c(200, 70, 30), k.rnd.unit()), c(250, 170, 70), lit);
                     col.setAlphaF(0.92);
                     k.ellipse(x, y, k.rnd.range(0.008, 0.02), k.rnd.range(0.014, 0.034), col);
                 }
             // Stones round the pond and a stone lantern beside it.
             for (const Vec2& v : VerandaScene::pond()) {
                 k.ellipse(v.x, v.y + 0.006, 0.016, 0.022, c(120, 116, 104));
                 k.ellipse(v.x - 0.003, v.y, 0.012, 0.016, c(160, 154, 138));
             }
             k.rect(0.895, 0.6, 0.915, 0.7, c(140, 134, 120));
             k.poly({{0.875, 0.6}, {0.935, 0.6}, {0.92, 0.58}, {0.89, 0.58}}, c(120, 114, 100));
             k.rect(0.885, 0.54, 0.925, 0.58, c(150, 144, 128));
             k.rect(0.897, 0.55, 0.913, 0.57, c(255, 210, 140));
             k.poly({{0.87, 0.545}, {0.94, 0.545}, {0.905, 0.515}}, c(110, 104, 92));
             k.rect(0.88, 0.7, 0.93, 0.715, c(120, 114, 100));
             // The pond mirrors the sky and the maples.
             k.through(s.masks[0], [](Canvas& o) {
                 QLinearGradient g(QPointF(0, 0.63), QPointF(0, 0.76));
                 g.setColorAt(0, c(200, 120, 80));
                 g.setColorAt(0.5, c(90, 90, 70));
                 g.setColorAt(1, c(40, 64, 60));
                 o.p.fillRect(QRectF(0, 0.6, 1, 0.2), g);
                 for (int i = 0; i < 600; ++i) {
                     const double x = o.rnd.range(0.67, 0.87), y = o.rnd.range(0.63, 0.76);
                     QColor q = o.rnd.unit() < 0.5 ? c(250, 200, 140) : c(30, 50, 50);
                     q.setAlphaF(o.rnd.range(0.15, 0.4));
                     o.rect(x, y, x + o.rnd.range(0.004, 0.016), y + 0.0018, q);
                 }
                 for (int i = 0; i < 14; ++i)  // leaves floating on the water
                     o.ellipse(o.rnd.range(0.68, 0.86), o.rnd.range(0.64, 0.75), 0.004, 0.005, c(220, 80, 40));
             });
             // The veranda: the eaves' beam overhead, a post, and boards going out to the edge.
             k.rect(0, 0, 1, 0.06, c(66, 44, 34));
             k.rect(0, 0.06, 1, 0.08, c(96, 66, 48));
             for (double x = 0.02; x < 1; x += 0.07)
                 k.rect(x, 0, x + 0.012, 0.06, c(80, 54, 40));
             k.rect(0.01, 0.08, 0.045, 0.8, c(96, 66, 48));
             k.rect(0.01, 0.08, 0.016, 0.8, c(130, 94, 66));
             QLinearGradient boards(QPointF(0, 0.78), QPointF(0, 1));
             boards.setColorAt(0, c(170, 120, 76));
             boards.setColorAt(1, c(120, 80, 50));
             k.p.fillRect(QRectF(0, 0.78, 0.65, 0.22), boards);
             for (int i = 0; i < 8; ++i) {
                 const double y = 0.78 + 0.22 * std::pow(i / 8.0, 1.4);
                 k.rect(0, y, 0.65, y + 0.002, c(100, 66, 40));
             }
             k.rect(0, 0.78, 0.65, 0.787, c(200, 150, 100));  // the sunlit edge
             k.rect(0.65, 0.78, 0.656, 1, c(90, 60, 38));
             // A cushion and a tray under the tea.
             k.poly({{0.15, 0.86}, {0.27, 0.86}, {0.285, 0.95}, {0.13, 0.95}}, c(150, 66, 56));  // the cushion
             k.poly({{0.155, 0.865}, {0.265, 0.865}, {0.275, 0.94}, {0.14, 0.94}}, c(176, 84, 66));
             k.rect(0.24, 0.825, 0.33, 0.84, c(70, 40, 30));
             k.rect(0.7248, 0.08, 0.7272, 0.135, c(60, 50, 40));  // the wind bell's cord
             k.ellipse(0.726, 0.165, 0.016, 0.032, c(140, 195, 215));  // the glass bell
             k.ellipse(0.722, 0.148, 0.004, 0.008, c(235, 250, 255));
             k.rect(0.7345, 0.19, 0.7365, 0.226, c(90, 80, 70));
             k.poly(VerandaScene::tail(), c(240, 240, 230));
             k.ellipse(0.284, 0.836, 0.03, 0.008, c(180, 170, 150));  // the tea on its saucer
             k.rect(0.268, 0.8, 0.3, 0.835, c(215, 205, 180));
             k.rect(0.3, 0.808, 0.306, 0.826, c(190, 180, 160));
         }},
        {"lighthouse", [](Canvas& k, const LofiSpec& s) {
             k.room(c(90, 80, 70), c(70, 55, 45), 0.75);
             for (int x = 0; x < 320; x += 7) {  // tongue-and-groove boards on the walls
                 k.rect(x, 0, x + 1, 132, c(72, 62, 54));
                 k.rect(x + 1, 0, x + 2, 132, c(110, 98, 86));
             }
             // A chart pinned up on the left, a barometer between the windows and the stove.
             k.rect(14, 30, 58, 64, c(220, 206, 170));
             k.rect(16, 32, 56, 62, c(200, 190, 150));
             k.poly({{20, 50}, {30, 40}, {40, 44}, {52, 36}, {54, 58}, {22, 60}}, c(150, 180, 170));
             k.poly({{24, 52}, {32, 46}, {36, 54}}, c(190, 170, 120));
             k.rect(14, 30, 16, 32, c(200, 60, 50));
             k.rect(56, 30, 58, 32, c(200, 60, 50));
             // A narrow window in the right-hand wall, sky and two of the stars in it.
             k.rect(295, 16, 320, 64, c(120, 100, 80));
             k.vgrad({298, 19, 22, 42}, c(10, 15, 40), c(30, 38, 78));
             k.ellipse(306, 44, 6, 1, c(44, 54, 92));
             k.rect(298, 40, 320, 42, c(120, 100, 80));
             k.rect(295, 62, 320, 64, c(150, 126, 100));
             k.ellipse(282, 50, 7, 7, c(150, 110, 60));
             k.ellipse(282, 50, 5, 5, c(236, 230, 210));
             k.rect(282, 46, 283, 51, c(40, 40, 40));
             k.boxes(LighthouseScene::panes(), c(15, 20, 45));
             k.through(s.masks[0], [](Canvas& o) {
                 o.vgrad({0, 0, 320, 180}, c(10, 15, 40), c(40, 50, 90));
                 for (int i = 0; i < 8; ++i)  // thin clouds across the moonlit sky
                     o.ellipse(o.rnd.range(100, 270), o.rnd.range(30, 70), o.rnd.range(8, 20), 1.5, c(50, 60, 100));
                 o.glow(246, 33, 16, c(200, 210, 240), 0.35);
                 o.ellipse(246, 33, 5, 5, c(235, 240, 225));  // the moon
                 o.rect(194, 73, 215, 77, c(18, 18, 28));     // the ship and its mast
                 o.rect(216, 71, 217, 77, c(18, 18, 28));
             });
             k.through(s.masks[1], [](Canvas& o) {
                 o.vgrad({0, 76, 320, 56}, c(30, 40, 80), c(10, 16, 40));
                 o.water({0, 76, 320, 56}, QColor(0, 0, 0, 0), c(120, 140, 190));
                 for (int i = 0; i < 90; ++i) {  // the moon's path on the water
                     const int y = 78 + int(o.rnd.unit() * 50), x = 246 + int(o.rnd.range(-1, 1) * (3 + (y - 78) * 0.25));
                     o.rect(x, y, x + 1 + int(o.rnd.unit() * 3), y + 1, c(220, 226, 240));
                 }
             });
             for (const Vec2& st : LofiData::lighthouseStars())
                 k.rect(st.x, st.y, st.x + 1, st.y + 1, c(240, 240, 255));
             k.frames(LighthouseScene::panes(), c(120, 100, 80));
             k.boxes(LighthouseScene::posts(), c(120, 100, 80));
             for (const ARect& pst : LighthouseScene::posts())
                 k.rect(pst.x0, pst.y0, pst.x0 + 1, pst.y1, c(160, 140, 116));
             k.rect(96, 128, 272, 133, c(130, 108, 86));  // the sill
             k.rect(96, 128, 272, 129, c(170, 146, 118));
             k.ellipse(150, 164, 60, 10, c(60, 70, 100));  // a rag rug
             k.ellipse(150, 164, 52, 7, c(140, 60, 56));
             k.ellipse(150, 164, 40, 5, c(70, 90, 120));
             k.ellipse(230, 150, 12, 5, c(180, 150, 100));  // a coil of rope
             k.ellipse(230, 149, 8, 3, c(140, 110, 70));
             k.ellipse(230, 148, 4, 1.5, c(180, 150, 100));
             // The oil lamp on its stand before the window.
             k.rect(153, 96, 172, 136, c(55, 45, 40));
             k.rect(157, 96, 165, 100, c(90, 80, 70));
             k.rect(158, 100, 164, 118, c(150, 140, 120));
             k.ellipse(161, 124, 7, 5, c(160, 115, 60));
             k.rect(153, 130, 172, 136, c(85, 62, 45));
             // The stove and its pipe, the radio on the shelf, the mug on the sill.
             k.rect(85, 40, 91, 108, c(40, 36, 36));
             k.rect(74, 108, 102, 142, c(45, 40, 40));
             k.rect(84, 118, 93, 127, c(255, 150, 60));
             k.rect(32, 104, 60, 107, c(85, 62, 45));
             k.rect(34, 91, 58, 104, c(110, 80, 55));
             k.rect(42, 95, 49, 99, c(230, 190, 120));
             k.rect(282, 150, 312, 153, c(85, 62, 45));
             k.cup(296, 150, c(230, 230, 220));
         }},
        {"bus", [](Canvas& k, const LofiSpec& s) {
             k.room(c(150, 150, 140), c(70, 70, 75), 0.8);
             k.vgrad({0, 0, 320, 40}, c(110, 112, 110), c(150, 150, 140));  // the curved roof lining
             for (int x = 0; x < 320; x += 12)  // its ribs, closing up towards the back
                 k.p.fillRect(QRectF(x, 0, 1, 40 - std::abs(x - 210) * 0.1), c(130, 130, 122));
             k.vgrad({0, 100, 320, 44}, c(70, 90, 120), c(50, 66, 92));  // the blue lower panels
             k.rect(0, 100, 320, 101, c(190, 190, 180));
             // The floor: ribbed rubber, a yellow edge strip along the aisle.
             for (int y = 144; y < 180; y += 3)
                 k.rect(0, y, 320, y + 1, c(56, 56, 62));
             k.poly({{150, 144}, {230, 144}, {320, 176}, {320, 180}, {20, 180}}, c(80, 80, 86));
             k.poly({{150, 144}, {154, 144}, {26, 180}, {20, 180}}, c(230, 190, 60));
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(10, 12, 30), c(50, 40, 70), true, false, 0.62);
                 o.wetGround({0, 104, 320, 76}, c(38, 36, 50), c(230, 120, 190));
             });
             k.neon(BusScene().signs);
             // The ceiling light strip running back along the roof.
             k.poly({{124, 0}, {142, 0}, {214, 66}, {204, 70}}, c(200, 200, 190));
             k.poly({{127, 0}, {139, 0}, {210, 66}, {206, 68}}, c(255, 250, 230));
             // Seats on the right of the aisle, their high backs towards us, smaller and
             // closer together towards the back; blue moquette with a chrome grab rail.
             {
                 const double seats[][4] = {{198, 108, 222, 128}, {212, 110, 250, 146}, {236, 112, 318, 170}};
                 for (const auto& st : seats) {
                     const double x0 = st[0], y0 = st[1], x1 = st[2], y1 = st[3], w = x1 - x0;
                     k.rect(x0 + 2, y1, x1, y1 + 2, c(40, 40, 48));  // its shadow on the floor
                     k.rect(x0, y0 + 2, x1, y1, c(44, 60, 120));
                     k.rect(x0 + 1, y0, x1 - 1, y0 + 2, c(44, 60, 120));
                     k.rect(x1 - std::max(2.0, w * 0.08), y0 + 2, x1, y1, c(30, 42, 90));  // the side in shade
                     for (double yy = y0 + 5; yy < y1 - 2; yy += 4)  // the moquette's pattern
                         for (double xx = x0 + 2 + std::fmod(yy, 8) / 2; xx < x1 - 3; xx += 6)
                             k.rect(std::floor(xx), std::floor(yy), std::floor(xx) + 1, std::floor(yy) + 1, c(230, 180, 60));
                     k.rect(x0 + w * 0.2, y0 - 3, x1 - w * 0.2, y0 - 1, c(210, 210, 214));  // the grab rail
                     k.rect(x0 + w * 0.2, y0 - 3, x0 + w * 0.2 + 1, y0 + 1, c(210, 210, 214));
                     k.rect(x1 - w * 0.2 - 1, y0 - 3, x1 - w * 0.2, y0 + 1, c(210, 210, 214));
                 }
             }
             // The hand straps. The script swings them by redrawing each row of a strap's
             // span shifted sideways, so behind them every row is one plain colour (no ribs,
             // stripes or dither), each strap lies inside its span with room for the swing,
             // and the far ones, whose spans overlap, are kept thin.
             for (int y = 2; y < 78; ++y) {
                 const QColor plain = y < 40 ? mix(c(110, 112, 110), c(150, 150, 140), y / 39.0)
                                             : mix(c(150, 150, 140).darker(125), c(150, 150, 140).lighter(108), y / 143.0);
                 k.rect(246, y, y < 56 ? 320 : 284, y + 1, plain);
             }
             k.plain.push_back(QRect(246, 0, 74, 78));
             struct Strap {
                 int band, bandW, ringTop, ring0, ring1;
             };
             const Strap looks[] = {{310, 2, 34, 306, 316}, {291, 2, 46, 288, 297}, {272, 1, 59, 271, 275},
                                    {262, 1, 63, 260, 266}, {257, 1, 69, 256, 261}};
             for (std::size_t i = 0; i < BusScene::straps().size() && i < std::size(looks); ++i) {
                 const ARect& st = BusScene::straps()[i];
                 const Strap& l = looks[i];
                 k.rect(l.band, st.y0, l.band + l.bandW, l.ringTop, c(60, 70, 110));
                 const QColor ring = c(236, 236, 228);
                 k.rect(l.ring0, l.ringTop, l.ring1, l.ringTop + 1, ring);
                 k.rect(l.ring0, st.y1 - 2, l.ring1, st.y1 - 1, ring);
                 k.rect(l.ring0, l.ringTop, l.ring0 + 1, st.y1 - 1, ring);
                 k.rect(l.ring1 - 1, l.ringTop, l.ring1, st.y1 - 1, ring);
             }
             k.rect(250, 0, 320, 2, c(190, 190, 196));  // the rail they hang from
             // The pole, narrower than the gap the script leaves it, so no swing reaches it.
             k.rect(278, 0, 282, 180, c(200, 200, 205));
             k.rect(279, 0, 280, 180, c(235, 235, 240));
             k.rect(277, 97, 286, 106, c(230, 200, 60));  // the stop button's plate and button
             k.rect(280, 100, 282, 102, c(220, 40, 40));
         }},
        {"store", [](Canvas& k, const LofiSpec& s) {
             k.room(c(226, 222, 208), c(130, 130, 135), 0.8);
             k.tileFloor(0.8, c(236, 232, 222), c(200, 210, 214));
             k.rect(0, 0, 320, 44, c(238, 238, 232));  // the ceiling's panels
             for (int x = 0; x < 320; x += 40)
                 k.rect(x, 0, x + 1, 44, c(200, 204, 204));
             for (int y = 11; y < 44; y += 11)
                 k.rect(0, y, 320, y + 1, c(212, 214, 212));
             k.rect(0, 44, 320, 48, c(40, 150, 110));  // the chain's green band under it
             k.rect(0, 47, 320, 48, c(250, 200, 60));
             // The street outside the whole window, things before the glass painted after.
             k.through(LofiMask::artPoly(StoreScene::glass()), [](Canvas& o) {
                 o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
                 o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
             });
             k.neon(StoreScene().signs);
             {
                 const auto& g = StoreScene::glass();
                 QPolygonF frame;
                 for (const auto& v : g)
                     frame << QPointF(v.first, v.second);
                 QImage ring(artW, artH, QImage::Format_ARGB32);
                 ring.fill(Qt::transparent);
                 QPainter rp(&ring);
                 rp.setPen(QPen(c(90, 96, 104), 5));
                 rp.drawPolygon(frame);
                 rp.setPen(Qt::NoPen);
                 rp.setCompositionMode(QPainter::CompositionMode_Clear);
                 rp.setBrush(Qt::black);
                 rp.drawPolygon(frame);
                 rp.end();
                 k.p.drawImage(0, 0, ring);
             }
             // The fridges: lit glass doors on shelves of bottles and cans.
             k.rect(2, 52, 131, 154, c(110, 116, 124));
             k.rect(2, 52, 131, 58, c(60, 150, 200));
             for (int x = 10; x < 120; x += 14)
                 k.rect(x, 54, x + 8, 56, c(230, 240, 250));
             for (int i = 0; i < 3; ++i) {
                 const int x0 = 5 + 42 * i, x1 = 42 + 42 * i;
                 k.rect(x0, 60, x1, 150, c(206, 236, 246));
                 for (int y = 74; y < 150; y += 16) {
                     k.rect(x0, y, x1, y + 1, c(150, 170, 180));
                     for (int x = x0 + 1; x < x1 - 1; x += 3) {
                         const QColor drink[] = {c(220, 60, 50), c(60, 150, 70), c(240, 180, 50), c(60, 90, 200), c(240, 240, 240)};
                         const int hgt = 6 + int(k.rnd.unit() * 5);
                         const QColor col = drink[int(k.rnd.unit() * 5) % 5];
                         k.rect(x, y - hgt, x + 2, y, col);
                         k.rect(x, y - hgt, x + 1, y - hgt + 1, col.lighter(150));
                     }
                 }
                 k.rect(x1 - 3, 90, x1 - 2, 116, c(90, 96, 104));  // the handle
                 k.rect(x1, 60, x1 + 5, 150, c(110, 116, 124));
             }
             // Before the glass: the water boiler with the noodle cup, the eat-in table with the
             // laptop, a basket on the floor and a stool.
             k.rect(150, 96, 166, 128, c(236, 236, 232));
             k.rect(150, 96, 166, 99, c(200, 60, 60));
             k.rect(154, 102, 162, 106, c(60, 70, 90));
             k.rect(156, 106, 160, 109, c(160, 160, 160));
             k.rect(150, 124, 166, 128, c(180, 180, 176));
             k.rect(163, 127, 209, 131, c(200, 150, 100));
             k.rect(163, 131, 209, 133, c(150, 104, 70));
             k.rect(166, 133, 169, 143, c(90, 90, 96));
             k.rect(203, 133, 206, 143, c(90, 90, 96));
             k.rect(205, 138, 214, 151, c(200, 50, 50));  // the basket
             for (int x = 206; x < 214; x += 2)
                 k.rect(x, 140, x + 1, 150, c(150, 30, 36));
             k.rect(206, 135, 207, 139, c(200, 50, 50));
             k.rect(212, 135, 213, 139, c(200, 50, 50));
             k.rect(224, 122, 244, 126, c(220, 60, 60));  // the stool
             k.rect(226, 126, 228, 153, c(120, 120, 128));
             k.rect(240, 126, 242, 153, c(120, 120, 128));
             k.rect(226, 140, 242, 141, c(120, 120, 128));
             for (const Vec3& tb : StoreScene::tubes()) {  // the ceiling tubes
                 k.rect(tb.x - 0.7 * tb.z - 1, tb.y - 2, tb.x + 0.7 * tb.z + 1, tb.y + 1, c(170, 175, 180));
                 k.rect(tb.x - 0.7 * tb.z, tb.y - 1, tb.x + 0.7 * tb.z, tb.y, c(255, 255, 245));
             }
             k.rect(153, 111, 162, 119, c(240, 80, 60));  // the noodle cup
             k.rect(152, 110, 163, 112, c(250, 240, 230));
             k.rect(176, 114, 196, 127, c(40, 45, 60));  // the laptop
             k.rect(178, 116, 194, 125, c(120, 170, 255));
             // Near us, a low gondola of snacks, its end cap towards us.
             k.rect(0, 156, 118, 180, c(214, 216, 220));
             k.rect(0, 156, 118, 158, c(240, 242, 244));
             for (const int y : {166, 178}) {
                 k.rect(0, y, 118, y + 2, c(170, 174, 180));
                 for (int x = 2; x < 114; x += 5) {
                     const QColor bag[] = {c(230, 70, 60), c(250, 190, 50), c(70, 150, 220), c(90, 190, 90), c(240, 120, 180)};
                     const QColor col = bag[int(k.rnd.unit() * 5) % 5];
                     const int hgt = 6 + int(k.rnd.unit() * 3);
                     k.rect(x, y - hgt, x + 4, y, col);
                     k.rect(x + 1, y - hgt + 2, x + 3, y - hgt + 3, col.lighter(150));
                 }
             }
             k.rect(118, 156, 124, 180, c(40, 150, 110));  // the end cap with a price board
             k.rect(119, 160, 123, 166, c(250, 200, 60));
         }},
        {"diner", [](Canvas& k, const LofiSpec& s) {
             k.room(c(170, 60, 60), c(200, 200, 200), 0.78);
             k.tileFloor(0.78, c(40, 40, 46), c(226, 224, 216));
             k.rect(0, 112, 320, 140, c(236, 228, 206));  // cream panelling under a chrome rail
             for (int x = 0; x < 320; x += 8)
                 k.rect(x, 112, x + 1, 140, c(206, 196, 176));
             k.rect(0, 110, 320, 113, c(210, 214, 222));
             k.rect(0, 110, 320, 111, c(250, 250, 255));
             // The street through all the glass; what stands before it is painted after.
             k.through(LofiMask::union_({LofiMask::artPoly(DinerScene::glass1()), LofiMask::artPoly(DinerScene::glass2()),
                                         LofiMask::panes(DinerScene::far())}),
                       [](Canvas& o) {
                           o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.55);
                           o.wetGround({0, 98, 320, 82}, c(38, 36, 50), c(230, 120, 190));
                       });
             // The booth: red vinyl benches either side of its table, buttoned.
             // (the near one is cut where the window comes down behind it)
             k.poly({{84, 139}, {103, 131}, {103, 160}, {84, 160}}, c(190, 40, 44));
             for (double y = 142; y < 158; y += 8)
                 k.rect(88, y, 89, y + 1, c(140, 24, 30));
             k.rect(127, 118, 137, 160, c(190, 40, 44));
             k.rect(127, 118, 137, 120, c(230, 90, 90));
             for (double y = 124; y < 156; y += 8)
                 k.rect(131, y, 132, y + 1, c(140, 24, 30));
             k.rect(104, 128, 126, 131, c(150, 40, 45));  // the booth's table on its pedestal
             k.rect(104, 128, 126, 129, c(220, 224, 230));
             k.rect(113, 131, 117, 150, c(190, 194, 200));
             k.rect(108, 150, 122, 152, c(160, 164, 170));
             k.boxes({DinerScene::front()[1]}, c(24, 20, 30));   // the sign's backing
             k.glow(80, 58, 30, c(255, 214, 150), 0.35);
             k.through(s.masks[1], [](Canvas& o) { o.rect(0, 0, 320, 180, c(255, 214, 150)); });
             for (const Vec3& l : DinerScene::lamps()) {  // pendant lamps
                 k.rect(std::floor(l.x), 0, std::floor(l.x) + 1, l.y - 2, c(40, 30, 30));
                 k.rect(l.x - 3, l.y - 2, l.x + 3, l.y + 1, c(240, 200, 120));
             }
             k.rect(230, 80, 254, 122, c(150, 60, 40));  // the jukebox: arched, banded in colour, a grille
             k.ellipse(242, 82, 12, 6, c(150, 60, 40));
             k.ellipse(242, 82, 10, 4, c(250, 200, 90));
             k.rect(231, 82, 233, 120, c(250, 120, 60));
             k.rect(251, 82, 253, 120, c(250, 120, 60));
             k.rect(234, 86, 250, 104, c(240, 200, 120));
             for (int y = 88; y < 104; y += 3)
                 k.rect(236, y, 248, y + 1, c(200, 140, 80));
             k.rect(234, 108, 250, 120, c(60, 30, 24));
             for (int x = 235; x < 250; x += 2)
                 k.rect(x, 109, x + 1, 119, c(180, 150, 110));
             // The counter at the right with its stools.
             k.rect(262, 118, 320, 150, c(200, 60, 60));
             k.rect(260, 114, 320, 118, c(220, 224, 230));
             k.rect(262, 130, 320, 132, c(220, 224, 230));
             for (const int sx : {276, 304}) {
                 k.ellipse(sx, 156, 8, 2.5, c(200, 40, 44));
                 k.rect(sx - 1, 158, sx + 1, 176, c(200, 204, 210));
                 k.ellipse(sx, 176, 5, 1.5, c(160, 164, 170));
             }
             k.clockFace(241, 65, 7);
             // The high back of the bench across the long table, buttoned red vinyl: the
             // coffee's steam rises in front of it.
             k.rect(139, 113, 225, 134, c(176, 36, 42));
             k.rect(139, 113, 225, 115, c(222, 84, 86));
             for (int x = 146; x < 224; x += 10)
                 k.rect(x, 116, x + 1, 134, c(140, 26, 32));
             for (int y = 120; y < 134; y += 7)
                 for (int x = 151; x < 224; x += 10)
                     k.rect(x, y, x + 1, y + 1, c(120, 20, 26));
             k.rect(138, 134, 226, 137, c(120, 40, 40));  // the table with coffee and laptop
             k.rect(138, 134, 226, 135, c(220, 224, 230));
             k.rect(180, 137, 184, 160, c(190, 194, 200));
             k.cup(150, 134, c(112, 74, 56));  // a stoneware mug, dark under the steam it gives
             k.rect(147, 130, 153, 131, c(170, 130, 100));
             k.rect(204, 124, 222, 135, c(40, 45, 60));
             k.rect(206, 126, 220, 133, c(140, 180, 255));
         }},
        {"station", [](Canvas& k, const LofiSpec& s) {
             k.room(c(150, 130, 100), c(110, 95, 80), 0.8);
             k.tileFloor(0.8, c(120, 104, 88), c(150, 134, 112));
             k.rect(0, 112, 320, 142, c(60, 90, 70));  // green panelling below the windows
             for (int x = 0; x < 320; x += 16) {
                 k.rect(x + 2, 116, x + 14, 138, c(70, 104, 82));
                 k.rect(x + 2, 116, x + 14, 117, c(90, 124, 100));
             }
             k.rect(0, 110, 320, 112, c(110, 84, 60));
             // A timetable and a poster on the wall, the lamp on its bracket above them.
             k.rect(8, 58, 48, 100, c(230, 224, 206));
             for (int y = 64; y < 96; y += 4)
                 k.rect(12, y, 44, y + 1, c(90, 90, 100));
             k.rect(8, 58, 48, 62, c(40, 70, 120));
             k.rect(26, 40, 28, 46, c(60, 50, 40));
             k.rect(22, 40, 32, 41, c(60, 50, 40));
             k.through(s.masks[0], [](Canvas& o) {
                 o.nightOutside(c(10, 12, 30), c(45, 45, 65), true, false, 0.5);
                 o.wetGround({0, 100, 320, 80}, c(40, 40, 50), c(220, 200, 150));
             });
             k.boxes(StationScene::posts(), c(80, 70, 60));
             for (const ARect& pst : StationScene::posts())
                 k.rect(pst.x0, pst.y0, pst.x0 + 1, pst.y1, c(120, 106, 92));
             // Plants in pots on the sill before the glass.
             for (const ARect& f : StationScene::front()) {
                 const double mid = (f.y0 + f.y1) / 2 + 2;
                 k.rect(f.x0, f.y0, f.x1, mid, c(50, 90, 50));
                 for (int i = 0; i < 6; ++i)
                     k.ellipse(f.x0 + 2 + k.rnd.unit() * (f.x1 - f.x0 - 4), f.y0 + 2 + k.rnd.unit() * (mid - f.y0 - 2), 2, 1.5,
                               c(90, 150, 80));
                 k.rect(f.x0 + 1, mid, f.x1 - 1, f.y1, c(180, 100, 70));
                 k.rect(f.x0, mid, f.x1, mid + 1, c(200, 120, 86));
             }
             k.rect(140, 111, 320, 113, c(150, 116, 84));  // the sill
             k.rect(176, 70, 178, 74, c(255, 50, 50));  // the signal on its post
             k.rect(150, 13, 221, 36, c(30, 28, 26));  // the departure board
             k.rect(152, 15, 219, 34, c(34, 24, 16));
             for (int y : StationScene::boardRows)
                 for (int x = 155; x <= 215; x += 2)
                     if (k.rnd.unit() < 0.6)
                         k.rect(x, y, x + 1, y + 1, c(255, 170, 60));
             k.clockFace(98, 23, 10);
             for (const Vec3& l : StationScene::lamps())  // lamp heads
                 k.rect(l.x - 2, l.y - 1, l.x + 2, l.y + 1, c(255, 220, 150));
             k.rect(235, 118, 259, 162, c(50, 50, 50));  // the stove and its fire window
             k.rect(233, 116, 261, 119, c(70, 70, 72));
             k.rect(239, 126, 255, 139, c(30, 30, 32));
             k.rect(241, 128, 253, 137, c(255, 150, 60));
             k.rect(236, 162, 239, 166, c(40, 40, 40));
             k.rect(255, 162, 258, 166, c(40, 40, 40));
             k.rect(245, 100, 249, 118, c(60, 60, 60));
             k.rect(160, 134, 226, 137, c(110, 70, 45));  // the bench, and the tea on it
             k.rect(160, 137, 226, 138, c(80, 50, 32));
             for (const int lx : {164, 220})
                 k.rect(lx, 138, lx + 2, 156, c(50, 44, 40));
             k.rect(180, 134, 210, 137, c(130, 84, 54));
             k.cup(195, 134, c(235, 230, 220));
         }},
        {"records", [](Canvas& k, const LofiSpec& s) {
             k.room(c(130, 90, 70), c(100, 70, 55), 0.75);
             k.tileFloor(0.75, c(92, 76, 70), c(140, 122, 104));
             for (int y = 2; y < 130; y += 5)  // bare brick on the wall
                 for (int x = (y / 5 % 2) * 6; x < 320; x += 12) {
                     k.rect(x, y, x + 11, y + 4, mix(c(140, 80, 62), c(118, 66, 52), k.rnd.unit()));
                     k.rect(x, y, x + 11, y + 1, c(156, 96, 76));
                 }
             // The street through the door, its transom and the shop window, with their frames.
             k.through(LofiMask::panes(RecordsScene::glass()), [](Canvas& o) {
                 o.nightOutside(c(12, 14, 35), c(45, 40, 65), true, false, 0.45);
                 o.wetGround({0, 60, 320, 14}, c(40, 36, 55), c(230, 110, 200));
                 o.wetGround({0, 78, 320, 50}, c(40, 36, 55), c(230, 110, 200));
             });
             k.neon(RecordsScene().signs);
             k.frames(RecordsScene::glass(), c(40, 80, 70));
             k.rect(86, 74, 179, 78, c(60, 110, 96));  // the window's sill
             // Posters on the brick, a rack of sleeves below them.
             const QColor posterInk[] = {c(230, 200, 80), c(80, 160, 200), c(220, 90, 120)};
             for (int i = 0; i < 3; ++i) {
                 const int x = 196 + i * 38;
                 k.rect(x, 18, x + 30, 58, c(236, 226, 206));
                 k.ellipse(x + 15, 32, 9, 9, posterInk[i]);
                 k.ellipse(x + 15, 32, 3, 3, c(30, 30, 30));
                 k.rect(x + 4, 46, x + 26, 48, c(40, 40, 40));
                 k.rect(x + 8, 51, x + 22, 52, posterInk[(i + 1) % 3]);
             }
             k.rect(186, 76, 314, 114, c(90, 60, 44));
             for (const int y : {94, 112}) {
                 for (int x = 188; x < 312; x += 3) {
                     const QColor sleeve = mix(mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()), c(230, 210, 160), k.rnd.unit() * 0.5);
                     k.rect(x, y - 14 - int(k.rnd.unit() * 3), x + 2, y, sleeve);
                 }
                 k.rect(186, y, 314, y + 2, c(70, 46, 34));
             }
             for (int i = 0; i < 3; ++i) {  // covers turned face out
                 const int x = 200 + i * 40;
                 k.rect(x, 116, x + 16, 132, mix(c(60, 90, 180), c(230, 120, 60), i * 0.5));
                 k.ellipse(x + 8, 124, 5, 5, c(30, 30, 34));
             }
             // Before the glass: a tall speaker, the lamp, a crate of records.
             k.rect(39, 52, 49, 104, c(40, 34, 32));
             k.ellipse(44, 64, 3, 3, c(90, 90, 96));
             k.ellipse(44, 86, 4, 4, c(90, 90, 96));
             k.ellipse(44, 86, 1.5, 1.5, c(30, 30, 30));
             k.rect(67, 95, 82, 126, c(150, 110, 70));
             for (int x = 68; x < 82; x += 2)
                 k.rect(x, 96, x + 1, 104, mix(c(200, 60, 60), c(60, 90, 180), k.rnd.unit()));
             k.rect(67, 104, 82, 106, c(110, 80, 50));
             k.rect(67, 114, 82, 115, c(110, 80, 50));
             // A plant hung in the window's corner on cords from its head, trailing down past
             // the sill; the lamp stands before it.
             k.p.setPen(QPen(c(150, 130, 100), 1));
             k.p.drawLine(QPointF(89.5, 17), QPointF(92.5, 64));
             k.p.drawLine(QPointF(98.5, 17), QPointF(95.5, 64));
             k.p.setPen(Qt::NoPen);
             for (const double sx : {84.0, 88.0, 92.0, 97.0, 101.0, 104.0}) {  // the trailing stems
                 const double end = 80 + k.rnd.unit() * 11;
                 for (double y = 69; y < end; y += 2.5) {
                     const double x = sx + std::sin(y * 0.7 + sx) * 0.8;
                     k.rect(std::floor(x), std::floor(y), std::floor(x) + 2, std::floor(y) + 2,
                            mix(c(40, 84, 50), c(96, 150, 80), k.rnd.unit()));
                 }
             }
             k.rect(88, 64, 100, 71, c(170, 96, 64));  // the pot and its leaves
             k.rect(87, 64, 101, 66, c(198, 122, 86));
             for (int i = 0; i < 26; ++i) {
                 const double x = k.rnd.range(84, 104), y = k.rnd.range(65, 73);
                 k.ellipse(x, y, 1.8, 1.2, mix(c(40, 84, 50), c(110, 168, 90), k.rnd.unit()));
             }
             k.bulbsArt(RecordsScene::bulbXY(), c(255, 210, 140));
             const LofiMask::Quad& r = RecordsScene::record();
             k.rect(r[0] - r[2] - 4, r[1] - r[3] - 3, r[0] + r[2] + 4, r[1] + r[3] + 4, c(80, 55, 40));
             k.rect(r[0] - r[2] - 4, r[1] + r[3] + 2, r[0] + r[2] + 4, r[1] + r[3] + 4, c(60, 40, 30));
             k.ellipse(r[0], r[1], r[2], r[3], c(20, 20, 22));
             k.ellipse(r[0], r[1], r[2] * 0.7, r[3] * 0.7, c(34, 34, 38));
             k.ellipse(r[0], r[1], 3, 1.5, c(220, 70, 60));
             k.rect(r[0] + r[2] + 1, r[1] - r[3] - 1, r[0] + r[2] + 2, r[1], c(200, 200, 206));  // the tone arm
             k.glow(93, 82, 14, c(255, 190, 110), 0.5);  // the desk lamp
             k.poly({{89, 80}, {97, 80}, {99, 85}, {87, 85}}, c(60, 90, 70));
             k.rect(92, 85, 94, 100, c(50, 50, 50));
             k.rect(120, 122, 186, 150, c(90, 60, 45));  // the counter, the till and the cup
             k.rect(118, 119, 188, 123, c(130, 90, 64));
             k.rect(170, 108, 184, 119, c(60, 60, 66));
             k.rect(172, 110, 182, 113, c(120, 200, 140));
             k.cup(160, 119, c(230, 225, 215));
         }},
        {"market", [](Canvas& k, const LofiSpec& s) {
             k.room(c(110, 60, 50), c(90, 55, 40), 0.85);
             k.through(LofiMask::panes(MarketScene::panes()), [](Canvas& o) {
                 o.nightOutside(c(15, 20, 50), c(60, 60, 100), false, true, 0.7);
                 // Two houses with smoking chimneys across the square.
                 o.rect(40, 62, 92, 112, c(50, 40, 55));
                 o.rect(68, 55, 73, 62, c(60, 45, 50));
                 o.rect(222, 66, 280, 112, c(50, 40, 55));
                 o.rect(241, 59, 246, 66, c(60, 45, 50));
                 for (const auto& hs : {QRect(40, 62, 52, 50), QRect(222, 66, 58, 46)}) {
                     o.rect(hs.left() - 1, hs.top(), hs.right() + 2, hs.top() + 2, c(226, 230, 240));  // snow on the roofs
                     for (int wy = hs.top() + 8; wy < hs.bottom() - 6; wy += 12)
                         for (int wx = hs.left() + 5; wx < hs.right() - 5; wx += 12)
                             o.rect(wx, wy, wx + 5, wy + 6, (wx + wy) % 3 ? c(255, 200, 120) : c(40, 34, 50));
                 }
                 o.rect(0, 110, 320, 180, c(220, 225, 235));
                 // A wooden stall behind the tree, its dark boards behind the cocoa's steam
                 // and its hatch lit under the stall lights along its eave.
                 o.rect(140, 94, 202, 152, c(66, 44, 36));
                 for (int y = 97; y < 152; y += 4)
                     o.rect(140, y, 202, y + 1, c(52, 34, 28));
                 o.poly({{134, 96}, {171, 84}, {208, 96}}, c(92, 60, 44));
                 o.poly({{138, 92}, {171, 83}, {204, 92}, {204, 94}, {171, 86}, {138, 94}}, c(226, 230, 240));
                 o.rect(184, 103, 199, 116, c(255, 196, 120));
                 o.rect(184, 114, 199, 118, c(120, 80, 56));
                 o.rect(184, 103, 199, 104, c(200, 140, 80));
                 o.poly({{138, 125}, {160, 50}, {183, 125}}, c(30, 90, 50));
             });
             k.bulbsArt(MarketScene::tree(), c(255, 220, 140));
             k.bulbsArt(MarketScene::stalls(), c(255, 190, 110));
             k.bulbsArt(MarketScene::garland(), c(255, 120, 100));
             // Before the window: a side table with the cocoa, the desk with the laptop, a stool
             // with the candle and an armchair at the right.
             k.rect(156, 152, 185, 155, c(120, 80, 56));
             k.rect(156, 152, 185, 153, c(160, 110, 76));
             k.rect(169, 155, 172, 171, c(90, 60, 42));
             k.rect(162, 169, 179, 171, c(90, 60, 42));
             k.rect(185, 144, 246, 149, c(130, 88, 60));
             k.rect(185, 144, 246, 145, c(170, 120, 84));
             k.rect(188, 149, 192, 173, c(100, 66, 46));
             k.rect(239, 149, 243, 173, c(100, 66, 46));
             k.rect(224, 149, 239, 165, c(110, 74, 52));
             k.rect(230, 156, 233, 157, c(200, 170, 110));
             k.rect(234, 132, 242, 144, c(60, 100, 60));  // a potted fir on the desk
             k.poly({{233, 134}, {238, 124}, {243, 134}}, c(40, 90, 50));
             k.rect(234, 138, 242, 144, c(170, 60, 50));
             k.rect(270, 164, 289, 166, c(120, 80, 56));
             k.rect(272, 166, 275, 169, c(90, 60, 42));
             k.rect(284, 166, 287, 169, c(90, 60, 42));
             k.rect(288, 117, 320, 166, c(140, 50, 50));
             k.rect(292, 121, 320, 142, c(160, 62, 60));
             k.rect(288, 140, 296, 166, c(120, 40, 42));
             k.rect(292, 142, 320, 150, c(176, 80, 74));
             for (int x = 296; x < 320; x += 6)
                 k.rect(x, 125, x + 1, 126, c(110, 36, 40));
             k.ellipse(160, 53, 2, 2, c(255, 225, 140));  // the tree's star
             k.cup(170, 150, c(200, 80, 60));             // the cocoa
             k.rect(203, 128, 227, 141, c(40, 45, 55));   // the laptop
             k.rect(204, 129, 226, 140, c(140, 170, 240));
             k.rect(200, 141, 230, 144, c(70, 75, 85));
             k.rect(278, 153, 281, 162, c(240, 230, 210));  // the candle
             k.rect(275, 162, 284, 164, c(170, 150, 90));
         }},
        {"kitchen", [](Canvas& k, const LofiSpec&) {
             k.room(c(220, 200, 170), c(150, 110, 80), 0.75);
             // Tiles behind the worktop, cupboards above it.
             k.rect(40, 62, 150, 106, c(226, 232, 228));
             for (int y = 62; y < 106; y += 6)
                 k.rect(40, y, 150, y + 1, c(190, 200, 196));
             for (int y = 62; y < 106; y += 6)
                 for (int x = 40 + (y / 6 % 2) * 3; x < 150; x += 6)
                     k.rect(x, y, x + 1, y + 6, c(190, 200, 196));
             for (int x = 40; x < 140; x += 25) {
                 k.rect(x, 18, x + 24, 54, c(120, 150, 130));
                 k.rect(x + 2, 20, x + 22, 52, c(140, 172, 150));
                 k.rect(x + 20, 42, x + 21, 48, c(200, 180, 120));
             }
             k.rect(38, 54, 142, 56, c(90, 110, 96));
             // The window: snow outside, white frames, a sill, curtains at the sides.
             // The night fills the whole glass, behind the poinsettia too.
             outsideThrough(k, LofiMask::panes(KitchenScene::panes()), c(15, 20, 50), c(70, 75, 110), false, true, 0.8);
             k.frames(KitchenScene::panes(), c(236, 232, 222));
             k.rect(150, 104, 296, 108, c(240, 236, 226));
             k.rect(150, 108, 296, 110, c(180, 170, 156));
             for (const int cx : {146, 294})
                 for (int x = cx; x < cx + 8; ++x)
                     k.rect(x, 14, x + 1, 118, (x - cx) % 3 ? c(200, 70, 60) : c(160, 50, 46));
             k.rect(140, 12, 304, 14, c(120, 90, 60));
             // The poinsettia on the sill before the middle pane.
             const ARect& f = KitchenScene::front()[0];
             k.rect(f.x0 + 4, f.y0 + 12, f.x1 - 4, f.y1 - 2, c(190, 110, 70));
             k.rect(f.x0 + 3, f.y0 + 12, f.x1 - 3, f.y0 + 14, c(160, 90, 60));
             for (int i = 0; i < 14; ++i) {
                 const double a = i * 0.45, r = 3 + (i % 3) * 1.5;
                 const double x = (f.x0 + f.x1) / 2.0 + r * std::cos(a), y = f.y0 + 6 + r * 0.6 * std::sin(a);
                 k.ellipse(x, y, 3, 2, i % 4 ? c(200, 40, 50) : c(40, 100, 50));
             }
             k.rect((f.x0 + f.x1) / 2 - 1, f.y0 + 5, (f.x0 + f.x1) / 2 + 1, f.y0 + 7, c(250, 220, 90));
             // The Christmas tree in its pot, tiers of branches and parcels beneath.
             for (int t = 0; t < 5; ++t) {
                 const double y = 82 + t * 11, w = 6 + t * 4;
                 k.poly({{21, float(y)}, {float(21 + w), float(y + 16)}, {float(21 - w), float(y + 16)}}, c(30, 90, 50));
                 k.poly({{21, float(y)}, {float(21 + w), float(y + 16)}, {float(21 + w * 0.2), float(y + 16)}}, c(22, 70, 40));
             }
             k.rect(15, 138, 28, 148, c(170, 60, 50));
             k.rect(14, 138, 29, 140, c(200, 80, 66));
             k.rect(30, 140, 40, 148, c(60, 90, 160));
             k.rect(34, 140, 36, 148, c(230, 200, 90));
             k.rect(2, 142, 13, 148, c(220, 200, 90));
             k.rect(7, 142, 8, 148, c(200, 60, 60));
             k.ellipse(21, 79, 2, 2, c(255, 225, 140));  // the star
             k.bulbsArt(KitchenScene::tree(), c(255, 220, 140));
             {
                 // The garland's wire: down the left curtain, along the rod, down the right one.
                 std::vector<std::pair<float, float>> left, rod, right;
                 for (const auto& b : KitchenScene::garland())
                     (b.first < 147 ? left : b.first > 293 ? right : rod).push_back(b);
                 std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
                 std::sort(rod.begin(), rod.end());
                 std::sort(right.begin(), right.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
                 QPolygonF line;
                 for (const auto* part : {&left, &rod, &right})
                     for (const auto& b : *part)
                         line << QPointF(std::floor(b.first) + 0.5, std::floor(b.second) + 0.5);
                 k.p.setPen(QPen(c(46, 80, 50), 1));
                 k.p.drawPolyline(line);
                 k.p.setPen(Qt::NoPen);
             }
             k.bulbsArt(KitchenScene::garland(), c(255, 120, 100));
             // The worktop with the hob, the kettle on it, the cupboards and the oven below.
             k.rect(38, 106, 150, 160, c(120, 150, 130));
             for (int x = 40; x < 150; x += 22)
                 if (x + 20 < 92 || (x > 128 && x + 20 <= 150)) {
                     k.rect(x, 110, x + 20, 156, c(140, 172, 150));
                     k.rect(x + 17, 114, x + 18, 122, c(200, 180, 120));
                 }
             k.rect(36, 102, 152, 106, c(170, 150, 130));
             k.rect(36, 102, 152, 103, c(200, 184, 164));
             k.rect(70, 101, 132, 103, c(60, 60, 64));  // the hob, with the kettle on it
             k.rect(92, 106, 128, 160, c(60, 60, 60));  // the oven and its window
             k.rect(94, 108, 126, 112, c(80, 80, 84));
             k.rect(99, 109, 101, 111, c(180, 180, 180));
             k.rect(119, 109, 121, 111, c(180, 180, 180));
             k.rect(99, 115, 120, 130, c(30, 28, 30));
             k.rect(101, 117, 118, 128, c(200, 100, 50));
             k.rect(101, 117, 118, 119, c(240, 150, 80));
             k.rect(98, 113, 122, 114, c(160, 160, 166));
             k.ellipse(83, 96, 7, 6, c(190, 190, 200));
             k.ellipse(81, 94, 3, 2, c(230, 230, 236));
             k.rect(81, 88, 86, 91, c(150, 150, 160));
             k.rect(89, 93, 93, 95, c(150, 150, 160));  // the spout
             k.rect(76, 88, 78, 94, c(60, 60, 64));     // the handle
             // The table with its cloth, the tea, and a chair pulled up.
             k.rect(230, 136, 285, 140, c(236, 232, 222));
             k.rect(230, 140, 285, 150, c(200, 60, 60));
             for (int x = 232; x < 285; x += 6)
                 k.rect(x, 140, x + 3, 150, c(236, 232, 222));
             k.rect(236, 150, 238, 168, c(120, 85, 60));
             k.rect(277, 150, 279, 168, c(120, 85, 60));
             k.rect(290, 120, 293, 168, c(120, 85, 60));
             k.rect(286, 142, 306, 145, c(140, 100, 70));
             k.rect(303, 145, 305, 168, c(120, 85, 60));
             k.cup(255, 136, c(230, 60, 50));
         }},
    };
    return table;
}

// The last touch on the art grid: the corners fall off in dithered steps and the shadows
// lean towards one cool colour, which ties the scene's colours together.
void finishPixel(QImage& image, const std::vector<QRect>& plain)
{
    for (int y = 0; y < artH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < artW; ++x) {
            // Inside a plain area the vignette is taken at the area's left edge, where it meets
            // the dithered rest, and left undithered.
            const auto area = std::find_if(plain.begin(), plain.end(), [&](const QRect& r) { return r.contains(x, y); });
            const double vx = area == plain.end() ? x : area->left();
            const double dx = (vx + 0.5 - artW / 2.0) / (artW / 2.0), dy = (y + 0.5 - artH / 2.0) / (artH / 2.0);
            const double d = std::max(0.0, (dx * dx + dy * dy - 0.8) / 1.2);
            const int dither = area == plain.end() ? Canvas::bayer(x, y) : 8;
            const int step = std::min(3, int(d * 3 * 16 + dither) / 16);
            const QColor in = QColor::fromRgb(row[x]);
            const double lum = (0.3 * in.red() + 0.59 * in.green() + 0.11 * in.blue()) / 255;
            QColor out = mix(in, c(30, 24, 60), 0.12 * std::max(0.0, 0.5 - lum));
            if (step > 0)
                out = mix(out, c(12, 10, 24), 0.08 * step);
            row[x] = out.rgb();
        }
    }
}

// The last touch on a painting: a soft vignette and a faint grain of canvas.
void finishPainted(QImage& image, std::uint32_t seed)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(paintW / 2.0, paintH / 2.0), paintW * 0.62);
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(0.6, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(8, 6, 20, 110));
    p.fillRect(image.rect(), g);
    p.end();
    // Grain at a quarter of the size, smoothed up, so it reads as texture and not noise.
    Seeded rnd(seed ^ 0x9e3779b9u);
    QImage grain(paintW / 4, paintH / 4, QImage::Format_ARGB32);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x) {
            const int v = int(rnd.unit() * 255);
            grain.setPixel(x, y, qRgba(v, v, v, 255));
        }
    grain = grain.scaled(paintW, paintH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < paintH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* gr = reinterpret_cast<const QRgb*>(grain.constScanLine(y));
        for (int x = 0; x < paintW; ++x) {
            const int n = (qRed(gr[x]) - 128) / 32;
            row[x] = qRgb(std::clamp(qRed(row[x]) + n, 0, 255), std::clamp(qGreen(row[x]) + n, 0, 255),
                          std::clamp(qBlue(row[x]) + n, 0, 255));
        }
    }
}

} // namespace

QImage paintScene(const LofiSpec& spec)
{
    std::uint32_t seed = 2166136261u;
    for (QChar ch : spec.id)
        seed = (seed ^ ch.unicode()) * 16777619u;
    Canvas k(spec.pixel, seed);
    const auto it = painters().find(spec.id);
    if (it != painters().end())
        it->second(k, spec);
    k.p.end();
    if (!spec.pixel) {
        finishPainted(k.image, seed);
        return k.image;
    }
    finishPixel(k.image, k.plain);
    return k.image.scaled(artW * artScale, artH * artScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray encodeScene(const LofiSpec& spec)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    if (!writer.write(paintScene(spec)))
        return {};
    return bytes;
}

QImage contactSheet(const QString& scenesFolder)
{
    const int cw = 480, ch = 270, cols = 4, pad = 8, label = 22;
    QImage sheet(cols * (cw + pad) + pad, 6 * (ch + pad + label) + pad, QImage::Format_RGB32);
    sheet.fill(QColor(30, 30, 34));
    QPainter p(&sheet);
    const QColor tints[] = {QColor(255, 40, 40, 110), QColor(40, 255, 40, 110), QColor(60, 120, 255, 110)};
    int i = 0;
    for (const LofiSpec& spec : LofiCatalog::all()) {
        const int x = pad + (i % cols) * (cw + pad), y = pad + (i / cols) * (ch + pad + label);
        QImage picture(QDir(scenesFolder).filePath(spec.id + "/" + spec.id + ".jpg"));
        if (!picture.isNull())
            p.drawImage(QRect(x, y + label, cw, ch), picture);
        for (std::size_t m = 0; m < spec.masks.size() && m < 3; ++m) {
            QImage mask(cw, ch, QImage::Format_Grayscale8);
            mask.fill(0);
            {
                QPainter mp(&mask);
                spec.masks[m].fill(mp, cw, ch, true);
            }
            QImage tint(cw, ch, QImage::Format_ARGB32);
            tint.fill(tints[m]);
            for (int yy = 0; yy < ch; ++yy)
                for (int xx = 0; xx < cw; ++xx)
                    if (mask.constScanLine(yy)[xx] < 128)
                        tint.setPixel(xx, yy, 0);
            // Only the outline band and a light wash, so the painting stays readable.
            p.drawImage(x, y + label, tint);
        }
        p.setPen(Qt::white);
        p.drawText(QRect(x, y, cw, label), Qt::AlignVCenter, QString("%1. %2  (%3)").arg(i + 1).arg(spec.title, spec.id));
        ++i;
    }
    return sheet;
}
