#include "scenes/LofiCatalog.h"

#include "lofi/LofiData.h"
#include "scenes/ApartmentScene.h"
#include "scenes/AtticScene.h"
#include "scenes/AuroraScene.h"
#include "scenes/BusScene.h"
#include "scenes/CamperScene.h"
#include "scenes/CrossingScene.h"
#include "scenes/DinerScene.h"
#include "scenes/GreenhouseScene.h"
#include "scenes/KitchenScene.h"
#include "scenes/LaundromatScene.h"
#include "scenes/LibraryScene.h"
#include "scenes/LighthouseScene.h"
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

namespace {

template <class Script>
std::unique_ptr<LofiScript> make()
{
    return std::make_unique<Script>();
}

LofiSpec scene(QString id, QString title, QString style, bool pixel, QString atlas,
               std::vector<std::pair<QString, QString>> effects, std::vector<LofiSound> sounds,
               std::vector<LofiMask> masks, std::unique_ptr<LofiScript> (*factory)())
{
    LofiSpec spec;
    spec.id = std::move(id);
    spec.title = std::move(title);
    spec.style = std::move(style);
    spec.pixel = pixel;
    spec.effects = std::move(effects);
    spec.sounds = std::move(sounds);
    spec.masks = std::move(masks);
    spec.make = factory;
    spec.atlas = std::move(atlas);
    return spec;
}

std::vector<ARect> join(std::vector<ARect> a, const std::vector<ARect>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ellipses in art pixels to fractions of the picture.
LofiMask::Quad artEllipse(const LofiMask::Quad& e)
{
    return {e[0] / 320, e[1] / 180, e[2] / 320, e[3] / 180};
}

std::vector<LofiMask::Quad> artEllipses(const std::vector<LofiMask::Quad>& list)
{
    std::vector<LofiMask::Quad> out;
    for (const LofiMask::Quad& e : list)
        out.push_back(artEllipse(e));
    return out;
}

std::vector<LofiSpec> build()
{
    // Something standing before the lighthouse window: cut out of the panes, and kept
    // out of the sea with the posts.
    const ARect lighthouseGap{153, 96, 172, 136};
    std::vector<LofiSpec> list;
    list.push_back(scene(QStringLiteral("street"), QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Drizzle")},
                             {QStringLiteral("puddles"), QStringLiteral("Puddles and Reflections")},
                             {QStringLiteral("neon"), QStringLiteral("Flickering Neon")},
                             {QStringLiteral("lanterns"), QStringLiteral("Lanterns")},
                             {QStringLiteral("mist"), QStringLiteral("Mist")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.7f, true},
                             {QStringLiteral("city"), QStringLiteral("City and Passing Cars"), QStringLiteral("city"), 0.6f, true},
                             {QStringLiteral("drips"), QStringLiteral("Dripping Eaves"), QStringLiteral("drips"), 0.45f, true},
                             {QStringLiteral("neon"), QStringLiteral("Neon Buzz"), QStringLiteral("neon"), 0.5f, false},
                         },
                         {LofiMask::poly(StreetScene::road())},
                         make<StreetScene>));
    list.push_back(scene(QStringLiteral("rooftop"), QStringLiteral("Sunset Rooftop"), QStringLiteral("Painted Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("bulbs"), QStringLiteral("String Lights")},
                             {QStringLiteral("sea"), QStringLiteral("Sun on the Sea")},
                             {QStringLiteral("birds"), QStringLiteral("Birds")},
                             {QStringLiteral("motes"), QStringLiteral("Dust in the Sun")},
                         },
                         {
                             {QStringLiteral("waves"), QStringLiteral("Waves"), QStringLiteral("waves"), 0.75f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("wind"), 0.5f, true},
                             {QStringLiteral("birds"), QStringLiteral("Birds"), QStringLiteral("birds"), 0.35f, false},
                             {QStringLiteral("chimes"), QStringLiteral("Wind Chimes"), QStringLiteral("chimes"), 0.5f, false},
                         },
                         {},
                         make<RooftopScene>));
    list.push_back(scene(QStringLiteral("train"), QStringLiteral("Night Train"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("lights"), QStringLiteral("Lights Outside")},
                             {QStringLiteral("poles"), QStringLiteral("Poles and Bridges")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                             {QStringLiteral("lamp"), QStringLiteral("Lamp")},
                             {QStringLiteral("sway"), QStringLiteral("Carriage Sway")},
                         },
                         {
                             {QStringLiteral("rails"), QStringLiteral("Wheels on the Rails"), QStringLiteral("rails"), 0.55f, true},
                             {QStringLiteral("carriage"), QStringLiteral("Carriage Hum"), QStringLiteral("carriage"), 0.55f, true},
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.35f, true},
                         },
                         {LofiMask::minus(LofiMask::panes(TrainScene::panes()), LofiMask::panes({{167, 114, 188, 121}}))},
                         make<TrainScene>));
    list.push_back(scene(QStringLiteral("apartment"), QStringLiteral("Fireplace Flat"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("fire"), QStringLiteral("Fire")},
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("windows"), QStringLiteral("City Windows")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("fire"), QStringLiteral("Crackling Fire"), QStringLiteral("fire"), 0.6f, true},
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.6f, true},
                             {QStringLiteral("city"), QStringLiteral("Distant City"), QStringLiteral("city"), 0.35f, false},
                         },
                         {LofiMask::runs(LofiData::apartmentGlass())},
                         make<ApartmentScene>));
    list.push_back(scene(QStringLiteral("laundromat"), QStringLiteral("Night Laundromat"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("wash"), QStringLiteral("Washing Drums")},
                             {QStringLiteral("tube"), QStringLiteral("Flickering Tube Light")},
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Street Puddles")},
                             {QStringLiteral("neon"), QStringLiteral("Neon Signs")},
                             {QStringLiteral("clock"), QStringLiteral("Clock")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("washer"), QStringLiteral("Washing Machines"), QStringLiteral("washer"), 0.65f, true},
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.45f, true},
                             {QStringLiteral("tube"), QStringLiteral("Tube Light Hum"), QStringLiteral("tube"), 0.35f, true},
                             {QStringLiteral("clock"), QStringLiteral("Clock Ticking"), QStringLiteral("clock"), 0.3f, false},
                         },
                         {LofiMask::runs(LofiData::laundromatGlass()), LofiMask::ellipses(artEllipses(LaundromatScene::drumShapes())),
              LofiMask::inverse(LofiMask::runs(LofiData::laundromatGlass()))},
                         make<LaundromatScene>));
    list.push_back(scene(QStringLiteral("attic"), QStringLiteral("Snowy Attic"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("snow"), QStringLiteral("Snow Outside")},
                             {QStringLiteral("lights"), QStringLiteral("Fairy Lights")},
                             {QStringLiteral("stars"), QStringLiteral("Stars")},
                             {QStringLiteral("lamp"), QStringLiteral("Desk Lamp")},
                             {QStringLiteral("screen"), QStringLiteral("Monitor Glow")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("windCold"), 0.55f, true},
                             {QStringLiteral("fan"), QStringLiteral("Computer Fan"), QStringLiteral("fan"), 0.4f, true},
                             {QStringLiteral("radiator"), QStringLiteral("Radiator"), QStringLiteral("radiator"), 0.45f, true},
                         },
                         {LofiMask::union_({LofiMask::artPoly(AtticScene::sky()), LofiMask::panes({{296, 66, 320, 106}})})},
                         make<AtticScene>));
    list.push_back(scene(QStringLiteral("camper"), QStringLiteral("Lakeside Camper"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("fireflies"), QStringLiteral("Fireflies")},
                             {QStringLiteral("water"), QStringLiteral("Moon on the Water")},
                             {QStringLiteral("stars"), QStringLiteral("Twinkling Stars")},
                             {QStringLiteral("shooting"), QStringLiteral("Shooting Stars")},
                             {QStringLiteral("lantern"), QStringLiteral("Lantern")},
                             {QStringLiteral("moths"), QStringLiteral("Moths")},
                         },
                         {
                             {QStringLiteral("crickets"), QStringLiteral("Crickets"), QStringLiteral("crickets"), 0.7f, true},
                             {QStringLiteral("lake"), QStringLiteral("Lake"), QStringLiteral("lake"), 0.6f, true},
                             {QStringLiteral("owl"), QStringLiteral("Owl"), QStringLiteral("owl"), 0.55f, true},
                         },
                         {LofiMask::poly(CamperScene::lake())},
                         make<CamperScene>));
    list.push_back(scene(QStringLiteral("ramen"), QStringLiteral("Ramen Bar"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Bowl")},
                             {QStringLiteral("pots"), QStringLiteral("Steam off the Pots")},
                             {QStringLiteral("lanterns"), QStringLiteral("Lanterns")},
                             {QStringLiteral("lights"), QStringLiteral("Lights")},
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("puddles"), QStringLiteral("Puddles")},
                             {QStringLiteral("neon"), QStringLiteral("Street Neon")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.5f, true},
                             {QStringLiteral("simmer"), QStringLiteral("Simmering Pot"), QStringLiteral("simmer"), 0.5f, true},
                             {QStringLiteral("extractor"), QStringLiteral("Kitchen Fan"), QStringLiteral("extractor"), 0.35f, true},
                             {QStringLiteral("city"), QStringLiteral("Street"), QStringLiteral("city"), 0.4f, false},
                         },
                         {LofiMask::runs(LofiData::ramenGlass()), LofiMask::runs(LofiData::ramenStreet())},
                         make<RamenScene>));
    list.push_back(scene(QStringLiteral("sakura"), QStringLiteral("Sakura River"), QStringLiteral("Painted Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("petals"), QStringLiteral("Falling Petals")},
                             {QStringLiteral("river"), QStringLiteral("River")},
                             {QStringLiteral("floating"), QStringLiteral("Petals on the Water")},
                             {QStringLiteral("lanterns"), QStringLiteral("Lanterns")},
                             {QStringLiteral("stars"), QStringLiteral("Stars")},
                         },
                         {
                             {QStringLiteral("lake"), QStringLiteral("River"), QStringLiteral("lake"), 0.55f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("wind"), 0.45f, true},
                             {QStringLiteral("chimes"), QStringLiteral("Wind Chimes"), QStringLiteral("chimes"), 0.55f, true},
                             {QStringLiteral("birds"), QStringLiteral("Birds"), QStringLiteral("birds"), 0.25f, false},
                         },
                         {LofiMask::poly(SakuraScene::river())},
                         make<SakuraScene>));
    list.push_back(scene(QStringLiteral("crossing"), QStringLiteral("Summer Crossing"), QStringLiteral("Painted Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("signal"), QStringLiteral("Crossing Signal")},
                             {QStringLiteral("sun"), QStringLiteral("Sun")},
                             {QStringLiteral("sea"), QStringLiteral("Sparkling Sea")},
                             {QStringLiteral("birds"), QStringLiteral("Birds")},
                             {QStringLiteral("dragonflies"), QStringLiteral("Dragonflies")},
                             {QStringLiteral("motes"), QStringLiteral("Dust in the Sun")},
                         },
                         {
                             {QStringLiteral("cicadas"), QStringLiteral("Cicadas"), QStringLiteral("cicadas"), 0.6f, true},
                             {QStringLiteral("bell"), QStringLiteral("Crossing Bell"), QStringLiteral("crossingBell"), 0.55f, true},
                             {QStringLiteral("waves"), QStringLiteral("Distant Sea"), QStringLiteral("waves"), 0.3f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("wind"), 0.35f, false},
                         },
                         {},
                         make<CrossingScene>));
    list.push_back(scene(QStringLiteral("snowstreet"), QStringLiteral("Snowy Alley"), QStringLiteral("Lofi Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("snow"), QStringLiteral("Falling Snow")},
                             {QStringLiteral("lamp"), QStringLiteral("Street Lamp")},
                             {QStringLiteral("lantern"), QStringLiteral("Paper Lantern")},
                             {QStringLiteral("windows"), QStringLiteral("Warm Windows")},
                             {QStringLiteral("vending"), QStringLiteral("Vending Machine")},
                             {QStringLiteral("roofs"), QStringLiteral("Snow off the Roofs")},
                         },
                         {
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("windCold"), 0.5f, true},
                             {QStringLiteral("vending"), QStringLiteral("Vending Machine"), QStringLiteral("vending"), 0.35f, true},
                             {QStringLiteral("train"), QStringLiteral("Distant Train"), QStringLiteral("farTrain"), 0.6f, true},
                         },
                         {LofiMask::poly(SnowStreetScene::cone())},
                         make<SnowStreetScene>));
    list.push_back(scene(QStringLiteral("study"), QStringLiteral("Study Room"), QStringLiteral("Lofi Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("curtains"), QStringLiteral("Curtains in the Breeze")},
                             {QStringLiteral("cars"), QStringLiteral("Cars Below")},
                             {QStringLiteral("city"), QStringLiteral("City Lights")},
                             {QStringLiteral("lamp"), QStringLiteral("Desk Lamp")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.65f, true},
                             {QStringLiteral("city"), QStringLiteral("City"), QStringLiteral("city"), 0.45f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind in the Curtains"), QStringLiteral("wind"), 0.3f, true},
                         },
                         {LofiMask::poly(StudyScene::outside())},
                         make<StudyScene>));
    list.push_back(scene(QStringLiteral("library"), QStringLiteral("Midnight Library"), QStringLiteral("Lofi Anime"), false, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("lightning"), QStringLiteral("Distant Lightning")},
                             {QStringLiteral("lamps"), QStringLiteral("Banker's Lamps")},
                             {QStringLiteral("clock"), QStringLiteral("Clock")},
                             {QStringLiteral("motes"), QStringLiteral("Dust in the Lamplight")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.65f, true},
                             {QStringLiteral("clock"), QStringLiteral("Clock Ticking"), QStringLiteral("clock"), 0.35f, true},
                             {QStringLiteral("drips"), QStringLiteral("Dripping Gutters"), QStringLiteral("drips"), 0.35f, false},
                         },
                         {LofiMask::union_({LofiMask::rects(LibraryScene::panes()), LofiMask::poly(LibraryScene::arch1()),
                               LofiMask::poly(LibraryScene::arch2())})},
                         make<LibraryScene>));
    list.push_back(scene(QStringLiteral("aurora"), QStringLiteral("Aurora Cabin"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("aurora"), QStringLiteral("Northern Lights")},
                             {QStringLiteral("snow"), QStringLiteral("Snow Outside")},
                             {QStringLiteral("stars"), QStringLiteral("Stars")},
                             {QStringLiteral("fire"), QStringLiteral("Fire in the Stove")},
                             {QStringLiteral("kettle"), QStringLiteral("Steaming Kettle")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                         },
                         {
                             {QStringLiteral("fire"), QStringLiteral("Crackling Stove"), QStringLiteral("fire"), 0.6f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("windCold"), 0.5f, true},
                             {QStringLiteral("fan"), QStringLiteral("Laptop Fan"), QStringLiteral("fan"), 0.3f, false},
                         },
                         {LofiMask::minus(LofiMask::artPoly(AuroraScene::window()),
                              LofiMask::union_({LofiMask::panes(AuroraScene::front()), LofiMask::artPoly(AuroraScene::scope())})),
              LofiMask::runs(LofiData::auroraGlow())},
                         make<AuroraScene>));
    list.push_back(scene(QStringLiteral("greenhouse"), QStringLiteral("Rainy Greenhouse"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain on the Glass")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Panes")},
                             {QStringLiteral("mist"), QStringLiteral("Mist in the Garden")},
                             {QStringLiteral("lights"), QStringLiteral("String Lights")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Teapot")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain on the Roof"), QStringLiteral("rain"), 0.7f, true},
                             {QStringLiteral("drips"), QStringLiteral("Dripping Leaves"), QStringLiteral("drips"), 0.45f, true},
                             {QStringLiteral("birds"), QStringLiteral("Birds"), QStringLiteral("birds"), 0.25f, false},
                         },
                         {LofiMask::minus(LofiMask::runs(LofiData::greenhouseOutside()), LofiMask::panes(GreenhouseScene::front()))},
                         make<GreenhouseScene>));
    list.push_back(scene(QStringLiteral("veranda"), QStringLiteral("Autumn Veranda"), QStringLiteral("Painted Anime"), false, QStringLiteral("leaves"),
                         {
                             {QStringLiteral("leaves"), QStringLiteral("Falling Maple Leaves")},
                             {QStringLiteral("pond"), QStringLiteral("Pond")},
                             {QStringLiteral("chime"), QStringLiteral("Wind Bell")},
                             {QStringLiteral("light"), QStringLiteral("Afternoon Sun")},
                             {QStringLiteral("motes"), QStringLiteral("Dust in the Sun")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Tea")},
                         },
                         {
                             {QStringLiteral("chimes"), QStringLiteral("Wind Bell"), QStringLiteral("chimes"), 0.55f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind in the Maples"), QStringLiteral("wind"), 0.4f, true},
                             {QStringLiteral("birds"), QStringLiteral("Birds"), QStringLiteral("birds"), 0.3f, true},
                             {QStringLiteral("lake"), QStringLiteral("Garden Pond"), QStringLiteral("lake"), 0.3f, false},
                         },
                         {LofiMask::poly(VerandaScene::pond()), LofiMask::poly(VerandaScene::tail())},
                         make<VerandaScene>));
    list.push_back(scene(QStringLiteral("lighthouse"), QStringLiteral("Lighthouse Room"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("sea"), QStringLiteral("Moonlit Sea")},
                             {QStringLiteral("beam"), QStringLiteral("Lighthouse Beam")},
                             {QStringLiteral("stars"), QStringLiteral("Stars")},
                             {QStringLiteral("ship"), QStringLiteral("Ship Lights")},
                             {QStringLiteral("lamp"), QStringLiteral("Oil Lamp")},
                             {QStringLiteral("stove"), QStringLiteral("Stove")},
                             {QStringLiteral("radio"), QStringLiteral("Radio Dial")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("waves"), QStringLiteral("Waves"), QStringLiteral("waves"), 0.7f, true},
                             {QStringLiteral("wind"), QStringLiteral("Wind"), QStringLiteral("wind"), 0.45f, true},
                             {QStringLiteral("fire"), QStringLiteral("Stove"), QStringLiteral("fire"), 0.35f, false},
                         },
                         {LofiMask::minus(LofiMask::panes(LighthouseScene::panes()), LofiMask::panes({lighthouseGap})),
              LofiMask::minus(LofiMask::panes(LighthouseScene::sea()), LofiMask::panes(join(LighthouseScene::posts(), {lighthouseGap})))},
                         make<LighthouseScene>));
    list.push_back(scene(QStringLiteral("bus"), QStringLiteral("Night Bus"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Street Puddles")},
                             {QStringLiteral("neon"), QStringLiteral("Neon Signs")},
                             {QStringLiteral("cars"), QStringLiteral("Passing Cars")},
                             {QStringLiteral("straps"), QStringLiteral("Swaying Straps")},
                             {QStringLiteral("light"), QStringLiteral("Ceiling Light")},
                             {QStringLiteral("stop"), QStringLiteral("Stop Button")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain on the Roof"), QStringLiteral("rain"), 0.65f, true},
                             {QStringLiteral("engine"), QStringLiteral("Engine Idling"), QStringLiteral("carriage"), 0.45f, true},
                             {QStringLiteral("city"), QStringLiteral("City"), QStringLiteral("city"), 0.35f, true},
                         },
                         {BusScene::glass(), LofiMask::inverse(BusScene::glass())},
                         make<BusScene>));
    list.push_back(scene(QStringLiteral("store"), QStringLiteral("All-Night Store"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Street Puddles")},
                             {QStringLiteral("neon"), QStringLiteral("Neon Signs")},
                             {QStringLiteral("cars"), QStringLiteral("Passing Cars")},
                             {QStringLiteral("tube"), QStringLiteral("Flickering Tube Lights")},
                             {QStringLiteral("fridges"), QStringLiteral("Fridge Glow")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Noodles")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.6f, true},
                             {QStringLiteral("fridge"), QStringLiteral("Fridge Hum"), QStringLiteral("vending"), 0.4f, true},
                             {QStringLiteral("tube"), QStringLiteral("Tube Light Hum"), QStringLiteral("tube"), 0.3f, true},
                             {QStringLiteral("city"), QStringLiteral("Street"), QStringLiteral("city"), 0.3f, false},
                         },
                         {LofiMask::minus(LofiMask::artPoly(StoreScene::glass()), LofiMask::panes(StoreScene::front()))},
                         make<StoreScene>));
    list.push_back(scene(QStringLiteral("diner"), QStringLiteral("Late-Night Diner"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("neon"), QStringLiteral("Coffee Cup Neon")},
                             {QStringLiteral("rain"), QStringLiteral("Rain on the Window")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Wet Street")},
                             {QStringLiteral("jukebox"), QStringLiteral("Jukebox")},
                             {QStringLiteral("lamps"), QStringLiteral("Pendant Lamps")},
                             {QStringLiteral("clock"), QStringLiteral("Clock")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Coffee")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.65f, true},
                             {QStringLiteral("neon"), QStringLiteral("Neon Buzz"), QStringLiteral("neon"), 0.3f, true},
                             {QStringLiteral("extractor"), QStringLiteral("Kitchen Fan"), QStringLiteral("extractor"), 0.3f, true},
                             {QStringLiteral("city"), QStringLiteral("Passing Cars"), QStringLiteral("city"), 0.35f, false},
                         },
                         {LofiMask::minus(LofiMask::union_({LofiMask::artPoly(DinerScene::glass1()), LofiMask::artPoly(DinerScene::glass2()),
                                                LofiMask::panes(DinerScene::far())}),
                              LofiMask::panes(DinerScene::front())),
              LofiMask::runs(LofiData::dinerNeon())},
                         make<DinerScene>));
    list.push_back(scene(QStringLiteral("station"), QStringLiteral("Station Waiting Room"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain on the Platform")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Wet Platform")},
                             {QStringLiteral("signal"), QStringLiteral("Signal Light")},
                             {QStringLiteral("board"), QStringLiteral("Departure Board")},
                             {QStringLiteral("clock"), QStringLiteral("Clock")},
                             {QStringLiteral("lamps"), QStringLiteral("Lamps")},
                             {QStringLiteral("stove"), QStringLiteral("Stove")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Tea")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.6f, true},
                             {QStringLiteral("train"), QStringLiteral("Distant Train"), QStringLiteral("farTrain"), 0.5f, true},
                             {QStringLiteral("clock"), QStringLiteral("Clock Ticking"), QStringLiteral("clock"), 0.35f, true},
                             {QStringLiteral("fire"), QStringLiteral("Crackling Stove"), QStringLiteral("fire"), 0.35f, false},
                         },
                         {LofiMask::minus(LofiMask::panes(join({{73, 44, 137, 150}}, StationScene::panes())),
                              LofiMask::panes(join(StationScene::front(), StationScene::posts()))),
              LofiMask::minus(LofiMask::panes(StationScene::panes()), LofiMask::panes(StationScene::front()))},
                         make<StationScene>));
    list.push_back(scene(QStringLiteral("records"), QStringLiteral("Record Shop"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("record"), QStringLiteral("Spinning Record")},
                             {QStringLiteral("rain"), QStringLiteral("Rain Outside")},
                             {QStringLiteral("drops"), QStringLiteral("Drops on the Glass")},
                             {QStringLiteral("puddles"), QStringLiteral("Street Puddles")},
                             {QStringLiteral("neon"), QStringLiteral("Neon Signs")},
                             {QStringLiteral("lights"), QStringLiteral("String Lights")},
                             {QStringLiteral("lamp"), QStringLiteral("Desk Lamp")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Mug")},
                         },
                         {
                             {QStringLiteral("rain"), QStringLiteral("Rain"), QStringLiteral("rain"), 0.6f, true},
                             {QStringLiteral("city"), QStringLiteral("Street"), QStringLiteral("city"), 0.35f, true},
                             {QStringLiteral("neon"), QStringLiteral("Neon Buzz"), QStringLiteral("neon"), 0.3f, false},
                         },
                         {LofiMask::minus(LofiMask::panes(RecordsScene::glass()), LofiMask::panes(RecordsScene::front())),
              LofiMask::ellipses({artEllipse(RecordsScene::record())})},
                         make<RecordsScene>));
    list.push_back(scene(QStringLiteral("market"), QStringLiteral("Christmas Market"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("snow"), QStringLiteral("Snowfall")},
                             {QStringLiteral("tree"), QStringLiteral("Christmas Tree")},
                             {QStringLiteral("garland"), QStringLiteral("Fairy Lights")},
                             {QStringLiteral("stalls"), QStringLiteral("Market Lights")},
                             {QStringLiteral("smoke"), QStringLiteral("Chimney Smoke")},
                             {QStringLiteral("candle"), QStringLiteral("Candle")},
                             {QStringLiteral("screen"), QStringLiteral("Laptop Screen")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Cocoa")},
                         },
                         {
                             {QStringLiteral("wind"), QStringLiteral("Winter Wind"), QStringLiteral("windCold"), 0.45f, true},
                             {QStringLiteral("bells"), QStringLiteral("Church Bells"), QStringLiteral("bells"), 0.5f, true},
                             {QStringLiteral("musicbox"), QStringLiteral("Music Box"), QStringLiteral("musicBox"), 0.4f, true},
                             {QStringLiteral("sleigh"), QStringLiteral("Sleigh Bells"), QStringLiteral("sleigh"), 0.45f, true},
                         },
                         {LofiMask::minus(LofiMask::panes(MarketScene::panes()), LofiMask::panes(MarketScene::front()))},
                         make<MarketScene>));
    list.push_back(scene(QStringLiteral("kitchen"), QStringLiteral("Christmas Eve Kitchen"), QStringLiteral("Pixel Art"), true, QStringLiteral("petals"),
                         {
                             {QStringLiteral("snow"), QStringLiteral("Snowfall")},
                             {QStringLiteral("tree"), QStringLiteral("Christmas Tree")},
                             {QStringLiteral("garland"), QStringLiteral("Fairy Lights")},
                             {QStringLiteral("oven"), QStringLiteral("Oven Glow")},
                             {QStringLiteral("kettle"), QStringLiteral("Steam off the Kettle")},
                             {QStringLiteral("steam"), QStringLiteral("Steam off the Tea")},
                         },
                         {
                             {QStringLiteral("wind"), QStringLiteral("Wind Outside"), QStringLiteral("windCold"), 0.45f, true},
                             {QStringLiteral("kettle"), QStringLiteral("Kettle"), QStringLiteral("simmer"), 0.3f, true},
                             {QStringLiteral("clock"), QStringLiteral("Clock Ticking"), QStringLiteral("clock"), 0.3f, true},
                             {QStringLiteral("bells"), QStringLiteral("Church Bells"), QStringLiteral("bells"), 0.4f, true},
                             {QStringLiteral("sleigh"), QStringLiteral("Sleigh Bells"), QStringLiteral("sleigh"), 0.35f, false},
                             {QStringLiteral("fire"), QStringLiteral("Crackling Stove"), QStringLiteral("fire"), 0.3f, false},
                         },
                         {LofiMask::minus(LofiMask::panes(KitchenScene::panes()), LofiMask::panes(KitchenScene::front()))},
                         make<KitchenScene>));
    return list;
}

} // namespace

const std::vector<LofiSpec>& LofiCatalog::all()
{
    static const std::vector<LofiSpec> scenes = build();
    return scenes;
}

const LofiSound& LofiCatalog::vinyl()
{
    static const LofiSound sound{QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), QStringLiteral("vinyl"), 0.5f, false};
    return sound;
}

std::vector<LofiSound> LofiCatalog::soundsWithVinyl(const LofiSpec& spec)
{
    std::vector<LofiSound> out = spec.sounds;
    out.push_back(vinyl());
    return out;
}

std::optional<LofiSpec> LofiSpec::named(const QString& id) { return named(id, LofiCatalog::all()); }
