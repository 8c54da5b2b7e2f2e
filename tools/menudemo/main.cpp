// The status menu on its own: a tray item over a sample program state that the menu's
// actions change, so that the menu can be opened, clicked through and looked at.
//
//   velmora-menu-demo [--lofi] [--lit] [--fuel SECONDS] [--season winter|spring|summer|autumn]
//                     [--update VERSION] [--wallpaper] [--open X,Y] [--icons FILE.png]
#include "fireplace/FireModel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/StatusItem.h"
#include "platform/Symbols.h"
#include "shell/AppDelegate.h"
#include "shell/MenuActions.h"
#include "shell/StatusMenu.h"
#include "shell/StatusMenuView.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <cstdio>

namespace {

void say(const char* what) { std::fprintf(stderr, "menu-demo: %s\n", what); }

// Sample scenes; the real catalogue lists 24.
std::vector<LofiSceneInfo> sampleScenes()
{
    const LofiSoundInfo vinyl{QStringLiteral("vinyl"), QStringLiteral("Vinyl Crackle"), 0.5f, false};
    return {
        {QStringLiteral("alley"), QStringLiteral("Rainy Alley"), QStringLiteral("Lofi Anime"),
         {{QStringLiteral("rain"), QStringLiteral("Rain")}, {QStringLiteral("neon"), QStringLiteral("Neon Signs")},
          {QStringLiteral("steam"), QStringLiteral("Steam")}},
         {{QStringLiteral("rain"), QStringLiteral("Rain"), 0.6f, true},
          {QStringLiteral("traffic"), QStringLiteral("Distant Traffic"), 0.4f, true}, vinyl}},
        {QStringLiteral("study"), QStringLiteral("Study & Tea"), QStringLiteral("Painted Anime"),
         {{QStringLiteral("steam"), QStringLiteral("Steam")}},
         {{QStringLiteral("clock"), QStringLiteral("Clock"), 0.3f, true}, vinyl}},
        {QStringLiteral("station"), QStringLiteral("Night Station"), QStringLiteral("Pixel Art"),
         {{QStringLiteral("train"), QStringLiteral("Passing Trains")}},
         {{QStringLiteral("bell"), QStringLiteral("Crossing Bell"), 0.5f, false}, vinyl}},
        {QStringLiteral("ramen"), QStringLiteral("Ramen Stand"), QStringLiteral("Pixel Art"),
         {{QStringLiteral("steam"), QStringLiteral("Steam")}},
         {{QStringLiteral("hum"), QStringLiteral("Fridge Hum"), 0.5f, true}, vinyl}},
    };
}

Season sampleSeason(const QString& room)
{
    if (room == QStringLiteral("pixelblossom")) return Season::spring;
    if (room == QStringLiteral("pixelcamp")) return Season::summer;
    if (room == QStringLiteral("maple") || room == QStringLiteral("pixellake")) return Season::autumn;
    return Season::winter;
}

class DemoHost final : public MenuHost {
public:
    DemoHost() : fire(defaults, clock) {}

    Defaults defaults;
    ManualClock clock{1.7e9};
    FireModel fire;
    std::optional<QString> lofi;
    std::optional<QString> room = QStringLiteral("lodge");
    std::optional<QString> waitingUpdate;
    bool lofiSound = true, snow = true, sound = true, ambience = true, autoChecks = true;
    double snowAmount = 1.0;
    float fireLevel = 0.5f, ambienceLevel = 0.5f;
    std::optional<Season> forcedSeason;

    std::optional<LofiSceneInfo> lofiScene() const override
    {
        for (const LofiSceneInfo& s : sampleScenes())
            if (lofi == s.id)
                return s;
        return std::nullopt;
    }
    bool chooseLofiScene(const QString& id) override
    {
        for (const LofiSceneInfo& s : sampleScenes())
            if (s.id == id) {
                lofi = id;
                return true;
            }
        return false;
    }
    void applyLofiEffects() override { say("applyLofiEffects"); }
    bool lofiSoundEnabled() const override { return lofiSound; }
    void setLofiSoundEnabled(bool on) override { lofiSound = on; }
    void refreshLofiSound() override { say("refreshLofiSound"); }
    std::optional<QString> roomName() const override { return room; }
    bool roomEnabled() const override
    {
        return !lofi && room && defaults.boolValue(QStringLiteral("roomOn")).value_or(true);
    }
    bool chooseRoom(const QString& id) override
    {
        room = id;
        lofi.reset();
        return true;
    }
    void applyMode(bool rebuild) override { say(rebuild ? "applyMode(rebuild)" : "applyMode"); }
    void updateRoomTime(bool) override { say("updateRoomTime"); }
    void restoreWallpapers() override { say("restoreWallpapers"); }
    void resetFireplacePosition() override { say("resetFireplacePosition"); }
    bool snowEnabled() const override { return snow; }
    void setSnowEnabled(bool on) override { snow = on; }
    void setSnowAmount(double amount) override { snowAmount = amount; }
    bool fireSoundEnabled() const override { return sound; }
    void setFireSoundEnabled(bool on) override { sound = on; }
    bool ambienceEnabled() const override { return ambience; }
    void setAmbienceEnabled(bool on) override { ambience = on; }
    void updateFireSound() override {}
    void playFireSound(FireSound s) override { say(s == FireSound::thunk ? "thunk" : s == FireSound::whoosh ? "whoosh" : "fizzle"); }
    void setFireLevel(float level) override { fireLevel = level; std::fprintf(stderr, "menu-demo: fire level %.3f\n", level); }
    void setAmbienceLevel(float level) override { ambienceLevel = level; }
    bool hasUpdater() const override { return true; }
    bool automaticUpdateChecks() const override { return autoChecks; }
    void setAutomaticUpdateChecks(bool on) override { autoChecks = on; }
    void checkForUpdates() override { say("checkForUpdates"); }
    void openTour() override { say("openTour"); }
    void quit() override { QCoreApplication::quit(); }

    MenuState state() const
    {
        MenuState s;
        s.waitingUpdate = waitingUpdate;
        s.hasUpdater = true;
        s.canCheckForUpdates = true;
        s.checksAutomatically = autoChecks;
        if (const auto scene = lofiScene())
            s.lofi = MenuLofiScene::read(*scene, defaults);
        s.lofiSoundEnabled = lofiSound;
        for (const LofiSceneInfo& scene : sampleScenes())
            s.lofiCatalog.push_back({scene.id, scene.title, scene.style});
        s.fire = MenuState::Fire::of(fire);
        s.fireSoundEnabled = sound;
        s.fireLevel = fireLevel;
        s.ambienceEnabled = ambience;
        s.ambienceLevel = ambienceLevel;
        s.roomName = room;
        s.roomSeason = forcedSeason.value_or(room ? sampleSeason(*room) : Season::winter);
        s.roomEnabled = roomEnabled();
        s.roomHasAmbience = true;
        s.roomTimes = {QStringLiteral("dawn"), QStringLiteral("day"), QStringLiteral("sunset"), QStringLiteral("night")};
        s.roomTime = defaults.stringValue(QStringLiteral("roomTime"));
        for (const auto& [id, title] : AppDelegate::sceneNames)
            s.rooms.push_back({QString::fromUtf8(id), QString::fromUtf8(title), sampleSeason(QString::fromUtf8(id))});
        s.snowEnabled = snow;
        s.snowAmount = snowAmount;
        s.wallpaperOn = defaults.boolValue(QStringLiteral("wallpaperOn")).value_or(false);
        s.burnToTrash = defaults.boolValue(QStringLiteral("burnToTrash"));
        return s;
    }
};

// A sheet of every symbol as the program shows them, on light and dark grounds.
bool writeIconSheet(const QString& path)
{
    const Symbol symbols[] = {Symbol::cup, Symbol::flame, Symbol::snowflake, Symbol::speakerQuiet, Symbol::speakerLoud};
    const int sizes[] = {16, 22, 32, 64};
    QImage sheet(5 * 80 + 20, 2 * 4 * 72 + 20, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2, QColor(0x2b, 0x2b, 0x2b));
    for (int half = 0; half < 2; ++half) {
        for (int row = 0; row < 4; ++row) {
            const int y = 10 + half * 4 * 72 + row * 72;
            for (int col = 0; col < 5; ++col) {
                const int x = 10 + col * 80;
                const QIcon tray = Symbols::trayIcon(symbols[col]);
                p.drawPixmap(x, y, tray.pixmap(sizes[row], sizes[row]));
                p.drawPixmap(x + 40, y, Symbols::tinted(symbols[col], sizes[row] / 2 + 8,
                                                        half ? QColor(220, 220, 220) : QColor(60, 60, 60)));
            }
        }
    }
    p.end();
    return sheet.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    auto value = [&](const char* option) -> std::optional<QString> {
        const qsizetype i = args.indexOf(QString::fromLatin1(option));
        if (i < 0 || i + 1 >= args.size())
            return std::nullopt;
        return args[i + 1];
    };
    if (args.contains(QStringLiteral("--help"))) {
        std::puts("velmora-menu-demo [--lofi] [--lit] [--fuel SECONDS] [--season S] [--update VERSION]\n"
                  "                  [--wallpaper] [--open X,Y] [--icons FILE.png]");
        return 0;
    }
    if (const auto path = value("--icons"))
        return writeIconSheet(*path) ? 0 : 1;

    DemoHost host;
    host.fire.fuel = value("--fuel") ? value("--fuel")->toDouble() : 90;
    host.fire.lit = args.contains(QStringLiteral("--lit"));
    host.fire.frost = 1.2;
    if (args.contains(QStringLiteral("--lofi")))
        host.lofi = QStringLiteral("alley");
    if (const auto season = value("--season"))
        host.forcedSeason = seasonFromRaw(*season);
    host.waitingUpdate = value("--update");
    if (args.contains(QStringLiteral("--wallpaper")))
        host.defaults.setBool(QStringLiteral("wallpaperOn"), true);

    MenuActions actions(host, host.fire, host.defaults);
    StatusItem item([&](QMenu& menu) { StatusMenuView::fill(menu, buildStatusMenu(host.state()), actions); });
    auto refreshIcon = [&] { item.setSymbol(statusIconFor(host.lofi.has_value(), host.fire.lit)); };
    refreshIcon();
    item.show();
    QTimer iconTimer;
    QObject::connect(&iconTimer, &QTimer::timeout, &item, refreshIcon);
    iconTimer.start(250);
    std::fprintf(stderr, "menu-demo: %s\n", item.inTray() ? "in the tray" : "no tray: fallback window");

    if (const auto at = value("--open")) {
        const QStringList xy = at->split(QLatin1Char(','));
        if (xy.size() == 2)
            QTimer::singleShot(800, &item, [&item, xy] { item.openMenu(QPoint(xy[0].toInt(), xy[1].toInt())); });
    }
    return app.exec();
}
