// The custom dock's settings file and the bar it gives.
#include "overlay/CustomDocks.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CustomDocksTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        CustomDocks::setSettingsPathForTests(path());
        CustomDocks::setClockForTests(&clock);
        CustomDocks::resetForTests();
        clock.set(1000);
    }
    void TearDown() override
    {
        CustomDocks::setSettingsPathForTests({});
        CustomDocks::setClockForTests(nullptr);
        CustomDocks::resetForTests();
    }
    QString path() const { return folder.filePath(QStringLiteral("config.json")); }
    // Writes the file with a modification date of its own (a later one each time unless
    // told otherwise).
    void write(const QByteArray& text, std::optional<QDateTime> date = std::nullopt)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        ASSERT_TRUE(file.flush());   // written before the date is set, so the date stays
        if (!date) {
            stamp = stamp.addSecs(10);
            date = stamp;
        }
        ASSERT_TRUE(file.setFileTime(*date, QFileDevice::FileModificationTime));
    }
    static QByteArray appearance(const char* members)
    {
        return QByteArray(R"({"appearance": {)") + members + "}}";
    }

    QTemporaryDir folder;
    ManualClock clock;
    QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QRectF window {560, 930, 800, 150};
};

} // namespace

TEST_F(CustomDocksTest, BarGeometry)
{
    struct C {
        const char* members;
        QRectF window;
        std::optional<QRectF> bar;
        double radius = 0;
    };
    const std::vector<C> cases = {
        // m = 25: w = 800 - 75 - 60 = 665, h = 150 - 25 - 40 = 85, centred, on the bottom edge.
        {R"("iconSize": 50, "magnification": 1.5, "position": "bottom", "cornerRadius": 20)", window,
         QRectF(627.5, 995, 665, 85), 20},
        {"", window, QRectF(627.5, 995, 665, 85), 20},   // every member defaulted
        {R"("cornerRadius": 60)", window, QRectF(627.5, 995, 665, 85), 42.5},   // at most half the height
        {R"("magnification": 0.5)", window, QRectF(590, 970, 740, 110), 20},   // no room above: m = 0
        {R"("iconSize": 40, "magnification": 2)", window, QRectF(650, 1010, 620, 70), 20},
        {R"("iconSize": "big", "magnification": [2], "position": 3, "cornerRadius": null)", window,
         QRectF(627.5, 995, 665, 85), 20},   // members of another type are defaulted one by one
        {R"("position": "left")", window, std::nullopt},
        {R"("position": "Bottom")", window, std::nullopt},
        {"", QRectF(0, 0, 800, 81), std::nullopt},     // h = 16
        {"", QRectF(0, 0, 800, 81.5), QRectF(67.5, 65, 665, 16.5), 8.25},
        {"", QRectF(0, 0, 800, 285), std::nullopt},    // h = 220
        {"", QRectF(0, 0, 195, 150), std::nullopt},    // w = 60
        {"", QRectF(0, 0, 196, 150), QRectF(67.5, 65, 61, 85), 20},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(std::string(c.members) + " in " + std::to_string(c.window.width()) + " x " +
                     std::to_string(c.window.height()));
        write(appearance(c.members));
        clock.advance(2.5);
        const auto bar = CustomDocks::pelvaneBar(c.window);
        ASSERT_EQ(bar.has_value(), c.bar.has_value());
        if (bar) {
            EXPECT_EQ(bar->rect, *c.bar);
            EXPECT_DOUBLE_EQ(bar->cornerRadius, c.radius);
        }
    }
}

TEST_F(CustomDocksTest, UnreadableSettingsGiveNoBar)
{
    const std::vector<QByteArray> files = {
        "not json", "[1, 2]", R"({"appearance": 3})", R"({"look": {}})", "",
    };
    for (const QByteArray& text : files) {
        SCOPED_TRACE(text.toStdString());
        write(appearance(""));
        clock.advance(2.5);
        ASSERT_TRUE(CustomDocks::pelvaneBar(window));
        write(text);   // clears the earlier settings
        clock.advance(2.5);
        EXPECT_FALSE(CustomDocks::pelvaneBar(window));
    }
    QFile::remove(path());
    clock.advance(2.5);
    EXPECT_FALSE(CustomDocks::pelvaneBar(window));
}

TEST_F(CustomDocksTest, TheFileIsLookedAtAtMostEveryTwoSecondsAndReadOnANewDate)
{
    EXPECT_FALSE(CustomDocks::pelvaneBar(window));   // no file yet
    write(appearance(""));
    clock.advance(1);
    EXPECT_FALSE(CustomDocks::pelvaneBar(window));   // looked at 1 second ago
    clock.advance(1);
    EXPECT_FALSE(CustomDocks::pelvaneBar(window));   // 2 seconds: not yet
    clock.advance(0.01);
    EXPECT_TRUE(CustomDocks::pelvaneBar(window));

    // The same date: not read again, whatever the file now holds.
    write(appearance(R"("position": "left")"), stamp);
    clock.advance(3);
    EXPECT_TRUE(CustomDocks::pelvaneBar(window));
    // A new date: read again.
    write(appearance(R"("position": "left")"));
    clock.advance(3);
    EXPECT_FALSE(CustomDocks::pelvaneBar(window));
    // And back.
    write(appearance(R"("position": "bottom")"));
    clock.advance(3);
    EXPECT_TRUE(CustomDocks::pelvaneBar(window));
}

TEST(CustomDocksPath, TheDataFolderOfTheUser)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/velmora-data-home");
    EXPECT_EQ(CustomDocks::settingsPath(), QStringLiteral("/tmp/velmora-data-home/PelvaneDock/config.json"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CustomDocks::settingsPath(), QDir::homePath() + QStringLiteral("/.local/share/PelvaneDock/config.json"));
    if (!saved.isNull())
        qputenv("XDG_DATA_HOME", saved);
}
