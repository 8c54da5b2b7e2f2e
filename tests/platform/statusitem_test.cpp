// The tray item: a fresh menu at every opening, the window stand-in without a tray, icons.
#include "platform/StatusItem.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QFile>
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
