// The tray item: a fresh menu at every opening, the window stand-in without a tray, icons.
#include "platform/StatusItem.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "velmora_platform_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

} // namespace

TEST(StatusItem, WithoutATrayAWindowOpensAFreshMenuEachTime)
{
    ensureApp();
    int fills = 0;
    std::vector<QMenu*> filled;
    StatusItem item(
        [&](QMenu& menu) {
            EXPECT_TRUE(menu.actions().isEmpty());
            ++fills;
            filled.push_back(&menu);
            menu.addAction(QStringLiteral("Opening %1").arg(fills));
        },
        [] { return false; });
    item.setSymbol(Symbol::flame);
    item.show();
    EXPECT_FALSE(item.inTray());
    QWidget* window = item.fallbackWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_FALSE(window->windowIcon().isNull());

    auto* button = window->findChild<QToolButton*>(QStringLiteral("menuButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(fills, 1);
    QPointer<QMenu> first = item.currentMenu();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->actions().value(0)->text(), QStringLiteral("Opening 1"));

    // The next opening builds anew; the old menu goes away.
    QMenu* second = item.openMenu(QPoint(100, 120));
    EXPECT_EQ(fills, 2);
    EXPECT_NE(second, filled[0]);
    EXPECT_EQ(second->actions().value(0)->text(), QStringLiteral("Opening 2"));
    EXPECT_EQ(second->pos(), QPoint(100, 120));
    QTest::qWait(20);
    EXPECT_TRUE(first.isNull());

    // Closing the window would leave no way to the menu: it is minimised instead.
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(item.fallbackWindow(), window);
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
}

TEST(StatusItem, MovesBetweenTrayAndWindow)
{
    ensureApp();
    bool tray = true;
    int fills = 0;
    StatusItem item([&](QMenu&) { ++fills; }, [&] { return tray; });
    item.show();
    ASSERT_TRUE(item.inTray());
    EXPECT_FALSE(item.fallbackWindow());
    EXPECT_EQ(item.trayIcon()->toolTip(), QStringLiteral("Velmora"));

    emit item.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(fills, 1);
    emit item.trayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(fills, 2);
    emit item.trayIcon()->activated(QSystemTrayIcon::DoubleClick);  // its first click opened it
    EXPECT_EQ(fills, 2);

    tray = false;
    item.checkTray();
    EXPECT_FALSE(item.inTray());
    ASSERT_TRUE(item.fallbackWindow());
    tray = true;
    item.checkTray();
    EXPECT_TRUE(item.inTray());
    EXPECT_FALSE(item.fallbackWindow());
}

TEST(StatusItem, LooksForTheTrayEveryFewSecondsOnlyWhereNothingTellsOfIt)
{
    ensureApp();
    int probes = 0;
    {
        StatusItem item([](QMenu&) {}, [&] { return ++probes, false; });
        EXPECT_FALSE(item.checksTrayPeriodically());
        item.show();
        EXPECT_EQ(probes, 1);
        EXPECT_TRUE(item.checksTrayPeriodically());
        // The tray's selection watched: looks only when told.
        item.setTrayWatched(true);
        EXPECT_FALSE(item.checksTrayPeriodically());
        item.checkTray();
        EXPECT_EQ(probes, 2);
        // The watch lost: the periodic look again.
        item.setTrayWatched(false);
        EXPECT_TRUE(item.checksTrayPeriodically());
    }
    StatusItem watched([](QMenu&) {}, [&] { return ++probes, true; });
    watched.setTrayWatched(true);
    watched.show();
    EXPECT_TRUE(watched.inTray());
    EXPECT_FALSE(watched.checksTrayPeriodically());
}

TEST(StatusItem, TheWindowOpensInACornerOrWhereTheUserLeftIt)
{
    // The primary work area lies under a top panel of 30 pixels; a second screen beside it.
    const QRect primary(0, 30, 1920, 1050);
    const std::vector<QRect> areas{primary, QRect(1920, 0, 1280, 1024)};
    const QSize frame(300, 60);
    const QPoint corner(1920 - 16 - 300, 30 + 16);
    struct Case {
        const char* what;
        std::optional<QPoint> saved;
        QPoint expected;
    };
    const Case cases[] = {
        {"nothing saved: the top right of the work area", std::nullopt, corner},
        {"saved on the second screen", QPoint(2500, 400), QPoint(2500, 400)},
        {"saved with only its grip on a screen", QPoint(3200 - 60, 1000), QPoint(3200 - 60, 1000)},
        {"saved off every screen", QPoint(5000, 200), corner},
        {"saved below the second screen", QPoint(2000, 1030), corner},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusItem::windowPlace(c.saved, frame, areas, primary), c.expected) << c.what;
    // A window wider than the work area keeps its left edge on it.
    EXPECT_EQ(StatusItem::windowPlace(std::nullopt, QSize(4000, 60), areas, primary), QPoint(0, 46));
}

TEST(StatusItem, TheWindowsNoteIsReadableAndItsPlaceIsKept)
{
    ensureApp();
    std::optional<QPoint> stored = QPoint(40, 50);
    std::vector<QPoint> saves;
    StatusItem item([](QMenu&) {}, [] { return false; });
    item.setPlaceStore({[&] { return stored; }, [&](QPoint at) { saves.push_back(at); }});
    item.show();
    QWidget* window = item.fallbackWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(40, 50));
    auto* note = window->findChild<QLabel*>(QStringLiteral("note"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isEnabled());
    // Its text stands out from the window's background as ordinary text does.
    const QColor text = note->palette().color(note->foregroundRole());
    const QColor ground = window->palette().color(QPalette::Window);
    EXPECT_GT(std::abs(text.lightness() - ground.lightness()), 100);
    EXPECT_TRUE(saves.empty()) << "opening is no move of the user's";
}

TEST(Symbols, EveryDrawingLoadsAndTints)
{
    ensureApp();
    for (Symbol s : {Symbol::cup, Symbol::flame, Symbol::snowflake, Symbol::speakerQuiet, Symbol::speakerLoud}) {
        const QPixmap pixmap = Symbols::tinted(s, 16, QColor(10, 200, 30), 2);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(32, 32));
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
        // One colour, covering a fair part of the square.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255) {
                    ++covered;
                    EXPECT_EQ(qRed(p), 10);
                    EXPECT_EQ(qGreen(p), 200);
                }
            }
        EXPECT_GT(covered, 32 * 32 / 10);

        const QIcon tray = Symbols::trayIcon(s);
        EXPECT_FALSE(tray.isNull());
        EXPECT_EQ(tray.availableSizes().size(), 6);
    }
}
