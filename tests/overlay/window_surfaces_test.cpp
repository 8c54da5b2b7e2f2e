// Snow surfaces and the coverage test, from window lists made by hand.
#include "overlay/CustomDocks.h"
#include "overlay/WindowSurfaces.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using Span = SnowSurface::Span;

// gtest finds this printer by argument-dependent lookup, so it stays outside the unnamed namespace
// below; inside it, a failed comparison would no longer show the surfaces as readable text.
void PrintTo(const SnowSurface& s, std::ostream* os)
{
    *os << "{id " << s.id << " rect (" << s.rect.x() << ", " << s.rect.y() << ", " << s.rect.width() << ", "
        << s.rect.height() << ") spans [";
    for (const Span& span : s.spans)
        *os << span.lo << "..." << span.hi << " ";
    *os << "] max " << s.maxHeight << (s.isDock ? " dock" : "") << " radius " << s.cornerRadius << "}";
}

namespace {

// The process id the tests pass as their own: windows that carry it are expected to bear no snow
// and to hide nothing.
constexpr std::int32_t own = 999;
constexpr std::int32_t other = 100;

// The defaults describe a window that counts in both functions under test: foreign process, fully
// opaque, normal layer. A case then changes just the property it is about. Number 0 stands for a
// window without a number.
WindowInfo window(std::uint32_t number, QRectF bounds, std::int32_t pid = other, double alpha = 1,
                  int layer = WindowLayer::normal, const char* owner = "app")
{
    WindowInfo w;
    w.number = number;
    w.bounds = bounds;
    w.ownerPid = pid;
    w.alpha = alpha;
    w.layer = layer;
    w.ownerName = QString::fromLatin1(owner);
    return w;
}

// Sets both the dock layer and the owner name "Dock"; the custom dock of the fixture below shares
// the layer but has another owner name.
WindowInfo dock(std::uint32_t number, QRectF bounds)
{
    return window(number, bounds, other, 1, WindowLayer::dock, "Dock");
}

// Leaves maxHeight, isDock and cornerRadius at the defaults of SnowSurface, so a surface that
// wrongly became a dock would differ from this one.
SnowSurface edge(std::int64_t id, QRectF rect, std::vector<Span> spans)
{
    SnowSurface s;
    s.id = id;
    s.rect = rect;
    s.spans = std::move(spans);
    return s;
}

// A dock's surface takes at most 20 points of snow. The radius is 16 unless given, because a
// custom dock brings its own from its settings.
SnowSurface dockEdge(std::int64_t id, QRectF rect, std::vector<Span> spans, double radius = 16)
{
    SnowSurface s = edge(id, rect, std::move(spans));
    s.maxHeight = 20;
    s.isDock = true;
    s.cornerRadius = radius;
    return s;
}

const QRectF screen(0, 0, 1920, 1080);
const QRectF back(100, 200, 400, 300);   // edge at y 200, spans [102, 498]

struct Case {
    const char* name;
    // Ordered front to back: a window cuts the edges of those after it in the list, not of those
    // before it.
    std::vector<WindowInfo> list;
    // Compared as a vector, so the order counts too: surfaces come in the order of their windows.
    // Rectangles are local to the screen, e.g. a window at x 2000 on a screen that starts at 1920
    // is expected at x 80.
    std::vector<SnowSurface> expected;
    // With a menu bar of 25, an edge at y 33 is 8 points below it and bears no snow, while one at
    // 33.5 does. The window at 33 still cuts those behind it.
    double menuBar = 0;
    // Height of the strip at the screen's bottom that a Dock panel is reduced to. With 48 the
    // surface starts at 1080 - 48 = 1032, even for a panel whose own top is 980; with 4 there is
    // no Dock surface.
    double dockHeight = 0;
    // The qualifier is needed: a plain "screen" here would name the member itself and initialise
    // it from its own indeterminate value.
    QRectF screen = ::screen;
};

} // namespace

TEST(WindowSurfaces, Table)
{
    // Serves two opposite cases: as an alpha it means unknown and the window counts, as a
    // coordinate it makes the window unusable.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Spans start 2 points inside the window's sides, but a window in front cuts with its full
    // width. In the second case the front window covers x 200 to 300 and y 100 to 210, which takes
    // in the edge at y 200, so [102, 498] becomes [102, 200] and [300, 498]. What is left must be
    // longer than 6 points: a cut starting at 108 drops the piece from 102, one starting at 109
    // keeps it. Windows numbered 0 get ids counting down from -2, so two of them do not share a
    // pile.
    const std::vector<Case> cases = {
        {"one window", {window(7, back)}, {edge(7, back, {{102, 498}})}},
        {"a window in front splits the edge",
         {window(1, QRectF(200, 100, 100, 110)), window(2, back)},
         {edge(1, QRectF(200, 100, 100, 110), {{202, 298}}), edge(2, back, {{102, 200}, {300, 498}})}},
        {"pieces of 6 points vanish",
         {window(1, QRectF(108, 150, 300, 60)), window(2, QRectF(300, 150, 192, 60)), window(3, back)},
         {edge(1, QRectF(108, 150, 300, 60), {{110, 406}}), edge(2, QRectF(300, 150, 192, 60), {{408, 490}})}},
        {"a piece of 7 points stays",
         {window(1, QRectF(109, 150, 300, 60)), window(2, back)},
         {edge(1, QRectF(109, 150, 300, 60), {{111, 407}}), edge(2, back, {{102, 109}, {409, 498}})}},
        {"a window in front covering the whole edge leaves no surface",
         {window(1, QRectF(50, 150, 600, 100)), window(2, back)},
         {edge(1, QRectF(50, 150, 600, 100), {{52, 648}})}},
        {"a bottom edge 20 points above does not cut; 19.5 does",
         {window(1, QRectF(200, 100, 100, 80)), window(2, QRectF(400, 100, 100, 80.5)), window(3, back)},
         {edge(1, QRectF(200, 100, 100, 80), {{202, 298}}), edge(2, QRectF(400, 100, 100, 80.5), {{402, 498}}),
          edge(3, back, {{102, 400}})}},
        {"a top 1 point below the edge does not cut; 0.5 does",
         {window(1, QRectF(150, 201, 100, 100)), window(2, QRectF(350, 200.5, 100, 100)), window(3, back)},
         {edge(1, QRectF(150, 201, 100, 100), {{152, 248}}), edge(2, QRectF(350, 200.5, 100, 100), {{352, 448}}),
          edge(3, back, {{102, 350}, {450, 498}})}},
        {"an edge within 8 points below the menu bar bears no snow but hides",
         {window(1, QRectF(90, 33, 160, 170)), window(2, QRectF(600, 33.5, 100, 100)), window(3, back)},
         {edge(2, QRectF(600, 33.5, 100, 100), {{602, 698}}), edge(3, back, {{250, 498}})},
         25},
        {"an edge within 4 points of the screen's bottom bears no snow",
         {window(1, QRectF(100, 1076, 400, 300)), window(2, QRectF(600, 1075.5, 400, 300))},
         {edge(2, QRectF(600, 1075.5, 400, 300), {{602, 998}})}},
        {"79 points wide or 39 high: no surface, hides nothing",
         {window(1, QRectF(200, 190, 79, 100)), window(2, QRectF(300, 190, 100, 39)), window(3, back)},
         {edge(3, back, {{102, 498}})}},
        {"our own windows, faint ones and other layers are left out",
         {window(1, QRectF(200, 190, 100, 100), own), window(2, QRectF(320, 190, 100, 100), other, 0.1),
          window(3, QRectF(420, 190, 100, 100), other, 1, WindowLayer::floating),
          window(4, QRectF(420, 190, 100, 100), other, 1, WindowLayer::mainMenu), window(5, back)},
         {edge(5, back, {{102, 498}})}},
        {"alpha just above 0.1 counts; no alpha (NaN) counts",
         {window(1, QRectF(200, 100, 100, 100), other, 0.11), window(2, QRectF(350, 100, 100, 100), other, nan),
          window(3, back)},
         {edge(1, QRectF(200, 100, 100, 100), {{202, 298}}), edge(2, QRectF(350, 100, 100, 100), {{352, 448}}),
          edge(3, back, {{102, 200}, {300, 350}, {450, 498}})}},
        {"a window partly off the screen is clipped to it",
         {window(1, QRectF(-100, 300, 400, 200)), window(2, QRectF(1700, 300, 400, 200))},
         {edge(1, QRectF(-100, 300, 400, 200), {{0, 298}}), edge(2, QRectF(1700, 300, 400, 200), {{1702, 1920}})}},
        {"a window off the screen's side bears no snow but still hides",
         {window(1, QRectF(1919, 300, 400, 300)), window(2, QRectF(-399, 300, 400, 300)),
          window(3, QRectF(1500, 310, 480, 300)), window(4, QRectF(-380, 310, 500, 300))},
         {edge(3, QRectF(1500, 310, 480, 300), {{1502, 1919}}), edge(4, QRectF(-380, 310, 500, 300), {{1, 118}})}},
        {"windows without a number keep piles of their own",
         {window(0, QRectF(100, 100, 100, 100)), window(5, QRectF(300, 100, 100, 100)),
          window(0, QRectF(500, 100, 100, 100)), window(0, QRectF(700, 100, 10, 10))},
         {edge(-2, QRectF(100, 100, 100, 100), {{102, 198}}), edge(5, QRectF(300, 100, 100, 100), {{302, 398}}),
          edge(-3, QRectF(500, 100, 100, 100), {{502, 598}})}},
        {"unusable bounds are skipped",
         {window(1, QRectF(nan, 100, 300, 300)), window(2, QRectF(100, 100, std::numeric_limits<double>::infinity(), 300)),
          window(3, back)},
         {edge(3, back, {{102, 498}})}},
        {"a second screen: rectangles local to it",
         {window(1, QRectF(2000, 100, 400, 300)), window(2, QRectF(100, 100, 400, 300))},
         {edge(1, QRectF(80, 100, 400, 300), {{82, 478}})},
         0, 0, QRectF(1920, 0, 1280, 1024)},
        {"the Dock is the bottom strip under its horizontal extent",
         {dock(9, QRectF(300, 980, 1320, 100)), window(3, back)},
         {dockEdge(9, QRectF(300, 1032, 1320, 48), {{302, 1618}}), edge(3, back, {{102, 498}})},
         0, 48},
        {"the Dock strip hides what lies in it",
         {dock(9, QRectF(0, 1032, 1920, 48)), window(3, QRectF(300, 1040, 400, 200))},
         {dockEdge(9, QRectF(0, 1032, 1920, 48), {{2, 1918}})},
         0, 48},
        {"a Dock strip of 4 points or less: no surface, hides nothing",
         {dock(9, QRectF(0, 1032, 1920, 48)), window(3, QRectF(300, 1040, 400, 200))},
         {edge(3, QRectF(300, 1040, 400, 200), {{302, 698}})},
         0, 4},
        {"a panel on another screen or off the bottom strip is not this screen's Dock",
         {dock(9, QRectF(0, 2112, 1920, 48)), dock(10, QRectF(1920, 1032, 1920, 48)), dock(11, QRectF(0, 0, 100, 900)),
          window(3, back)},
         {edge(3, back, {{102, 498}})},
         0, 48},
        {"a Dock of our own, a faint one or a small one is left out",
         {window(9, QRectF(0, 1032, 1920, 48), own, 1, WindowLayer::dock, "Dock"),
          window(10, QRectF(0, 1032, 1920, 48), other, 0.05, WindowLayer::dock, "Dock"), dock(11, QRectF(0, 1050, 79, 30))},
         {},
         0, 48},
    };
    for (const Case& c : cases) {
        // Names the case in the failure message, since every case fails on the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowSurfaces::surfaces(c.list, c.screen, c.menuBar, c.dockHeight, own), c.expected);
    }
}

TEST(WindowSurfaces, OwnProcessIsThisOne)
{
    // Both windows have the same bounds, so the front one would hide the other's whole edge if it
    // counted. Process id 0 is an ordinary foreign id here, not a mark for our own.
    const std::vector<WindowInfo> list {window(1, back, WindowSurfaces::ownProcess()), window(2, back, 0)};
    // The last argument is left out on purpose: this checks that its default is the running
    // process.
    const auto surfaces = WindowSurfaces::surfaces(list, screen, 0, 0);
    ASSERT_EQ(surfaces.size(), 1u);
    // The size alone proves little: had window 1 counted, it would have covered window 2 and there
    // would still be one surface, but with id 1.
    EXPECT_EQ(surfaces[0].id, 2);
}

// The custom dock's bar, from a settings file of a temporary folder.
class CustomDockSurfaces : public testing::Test {
protected:
    // CustomDocks keeps its path, clock and what it has read outside the fixture, so each test
    // points it at its own folder and clock and drops what an earlier test left.
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body; TearDown still runs.
        ASSERT_TRUE(folder.isValid());
        CustomDocks::setSettingsPathForTests(path());
        CustomDocks::setClockForTests(&clock);
        CustomDocks::resetForTests();
        clock.set(1000);
    }
    void TearDown() override
    {
        CustomDocks::setSettingsPathForTests({});
        // The clock is a member of the fixture and dies with it, so the pointer must be taken back
        // before that.
        CustomDocks::setClockForTests(nullptr);
        CustomDocks::resetForTests();
    }
    QString path() const { return folder.filePath(QStringLiteral("config.json")); }
    // Writes the file with a modification date of its own, and lets the 2-second wait pass.
    void write(const QByteArray& text)
    {
        QFile file(path());
        // The fatal assertions leave just this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        ASSERT_TRUE(file.flush());   // written before the date is set, so the date stays
        // Moves 10 seconds on with each write, so two writes within the same real second still
        // have different dates.
        stamp = stamp.addSecs(10);
        // Qt can set the time of an open file only, hence before close().
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        file.close();
        // Just over the 2-second wait, so the next query may look at the file again.
        clock.advance(2.5);
    }
    // The window number 77 comes back as the id of the expected surface.
    static WindowInfo pelvane(QRectF bounds, std::int32_t pid = other)
    {
        return window(77, bounds, pid, 1, WindowLayer::dock, CustomDocks::ownerName);
    }

    QTemporaryDir folder;
    ManualClock clock;
    // A fixed start keeps the file dates independent of the machine's clock.
    QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'700'000'000);
};

TEST_F(CustomDockSurfaces, TheBarBearsSnowLikeTheDock)
{
    write(R"({"appearance": {"iconSize": 50, "magnification": 1.5, "position": "bottom", "cornerRadius": 20}})");
    // m = 25: a bar 665 x 85 centred at the bottom of the 800 x 150 window, radius 20.
    const std::vector<WindowInfo> list {pelvane(QRectF(560, 930, 800, 150)), window(3, QRectF(700, 1000, 200, 300))};
    // The bar is centred in its window: x = 560 + (800 - 665) / 2 = 627.5, and its top is 930 +
    // 150 - 85 = 995. Window 3 has its edge at y 1000 between x 700 and 900, behind the bar, so it
    // yields no surface. The Dock height of 0 shows that the bar does not depend on the Dock's
    // strip.
    EXPECT_EQ(WindowSurfaces::surfaces(list, screen, 0, 0, own),
              (std::vector<SnowSurface> {dockEdge(77, QRectF(627.5, 995, 665, 85), {{629.5, 1290.5}}, 20)}));

    // Without settings there is no bar: no surface, and it hides nothing.
    CustomDocks::resetForTests();
    QFile::remove(path());
    clock.advance(3);
    EXPECT_EQ(WindowSurfaces::surfaces(list, screen, 0, 0, own),
              (std::vector<SnowSurface> {edge(3, QRectF(700, 1000, 200, 300), {{702, 898}})}));
}

TEST_F(CustomDockSurfaces, OurOwnOrAFaintCustomDockIsLeftOut)
{
    // An empty appearance object is enough for a bar, as the last check of this test shows.
    write(R"({"appearance": {}})");
    WindowInfo faint = pelvane(QRectF(560, 930, 800, 150));
    // Exactly at the limit: alpha must be above 0.1 to count.
    faint.alpha = 0.1;
    EXPECT_TRUE(WindowSurfaces::surfaces({pelvane(QRectF(560, 930, 800, 150), own), faint}, screen, 0, 0, own).empty());
    // The counter-check: the same window, foreign and opaque, does give a surface, so the empty
    // result above comes from the filters and not from the settings.
    EXPECT_EQ(WindowSurfaces::surfaces({pelvane(QRectF(560, 930, 800, 150))}, screen, 0, 0, own).size(), 1u);
}

TEST(WindowSurfacesCovers, Table)
{
    struct C {
        const char* name;
        std::vector<QRectF> rects;
        std::vector<WindowInfo> list;
        bool covered;
    };
    // Twelve columns and eight rows of samples, 10 points apart. Each must lie in some window, not
    // all in the same one: two halves that meet at x 60 cover the samples at 55 and 65 between
    // them.
    const QRectF r(0, 0, 120, 80);   // samples at x = 5, 15, ... 115 and y = 5, 15, ... 75
    // A window from x 5 with a width of 110 ends at 115, and its right edge does not count, so the
    // samples at 115 stay visible; a width of 110.01 takes them in. The opacity limit is stricter
    // than for surfaces: above 0.9 instead of above 0.1. With no rectangle left to test, the
    // answer depends on whether there is a window to hide behind.
    const std::vector<C> cases = {
        {"inside one window", {r}, {window(1, QRectF(-10, -10, 200, 200))}, true},
        {"partly outside", {r}, {window(1, QRectF(10, -10, 200, 200))}, false},
        {"hidden by two windows together", {r}, {window(1, QRectF(0, 0, 60, 80)), window(2, QRectF(60, 0, 60, 80))}, true},
        {"left and top edges hide; right and bottom do not", {r}, {window(1, QRectF(5, 5, 110, 71))}, false},
        {"the last samples just inside", {r}, {window(1, QRectF(5, 5, 110.01, 70.01))}, true},
        {"windows of 90 % opacity hide nothing", {r}, {window(1, QRectF(-10, -10, 200, 200), other, 0.9)}, false},
        {"above 90 % they do", {r}, {window(1, QRectF(-10, -10, 200, 200), other, 0.91)}, true},
        {"our own windows hide nothing", {r}, {window(1, QRectF(-10, -10, 200, 200), own)}, false},
        {"other layers hide nothing", {r}, {window(1, QRectF(-10, -10, 200, 200), other, 1, WindowLayer::floating)}, false},
        {"40 points wide hides nothing", {QRectF(0, 0, 20, 20)}, {window(1, QRectF(-10, -10, 40, 200))}, false},
        {"every rectangle must be hidden", {r, QRectF(500, 500, 10, 10)}, {window(1, QRectF(-10, -10, 200, 200))}, false},
        {"a rectangle 1 point wide is ignored", {r, QRectF(500, 500, 1, 10)}, {window(1, QRectF(-10, -10, 200, 200))}, true},
        {"nothing to test and something to hide behind", {}, {window(1, QRectF(-10, -10, 200, 200))}, true},
        {"nothing to hide behind", {}, {}, false},
        {"only degenerate rectangles and no window", {QRectF(0, 0, 0.5, 10)}, {}, false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowSurfaces::covers(c.rects, c.list, own), c.covered);
    }
}
