// The tour window's menu bar: content, key equivalents, and where its commands go.
#include "MenuTestSupport.h"

#include "shell/MainMenu.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QAction* findAction(QMenuBar& bar, const QString& menuTitle, const QString& title)
{
    for (QAction* top : bar.actions()) {
        if (top->text() != menuTitle || !top->menu())
            continue;
        for (QAction* a : top->menu()->actions())
            if (a->text() == title)
                return a;
    }
    return nullptr;
}

} // namespace

TEST(MainMenu, ThreeMenusWithTheUsualCommands)
{
    using Lines = std::vector<std::string>;
    std::vector<Lines> got;
    for (const MainMenu::Menu& menu : MainMenu::table()) {
        Lines lines{menu.title.toStdString()};
        for (const MainMenu::Entry& e : menu.entries)
            lines.push_back(e.title.isEmpty() ? "-" : e.title.toStdString() + " " + e.key.toString().toStdString());
        got.push_back(lines);
    }
    const std::vector<Lines> expected = {
        {"Velmora", "About Velmora ", "-", "Hide Velmora Ctrl+H", "-", "Quit Velmora Ctrl+Q"},
        {"Edit", "Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "-", "Cut Ctrl+X", "Copy Ctrl+C", "Paste Ctrl+V",
         "Select All Ctrl+A"},
        {"Window", "Minimize Ctrl+M", "Close Ctrl+W"},
    };
    EXPECT_EQ(got, expected);
}

TEST(MainMenu, CommandsReachTheFocusAndTheQuitPath)
{
    testApp();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Welcome to Velmora"));
    auto* field = new QLineEdit(QStringLiteral("cosy fire"), &window);
    window.setCentralWidget(field);
    int quits = 0;
    QMenuBar* bar = MainMenu::build(&window, [&] { ++quits; });
    window.setMenuBar(bar);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QApplication::processEvents();

    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Velmora"), QStringLiteral("Edit"), QStringLiteral("Window")}));

    findAction(*bar, QStringLiteral("Edit"), QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("cosy fire"));
    findAction(*bar, QStringLiteral("Edit"), QStringLiteral("Cut"))->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    findAction(*bar, QStringLiteral("Edit"), QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("cosy fire"));

    // The Window menu lists the open window while it is open.
    QMenu* windowMenu = bar->actions().value(2)->menu();
    ASSERT_TRUE(windowMenu);
    emit windowMenu->aboutToShow();
    ASSERT_EQ(windowMenu->actions().size(), 4);
    EXPECT_EQ(windowMenu->actions().last()->text(), QStringLiteral("Welcome to Velmora"));
    emit windowMenu->aboutToShow();
    EXPECT_EQ(windowMenu->actions().size(), 4);  // refreshed, not appended again

    // Quit goes to the program's one way out; nothing else quits.
    findAction(*bar, QStringLiteral("Velmora"), QStringLiteral("Quit Velmora"))->trigger();
    EXPECT_EQ(quits, 1);

    findAction(*bar, QStringLiteral("Window"), QStringLiteral("Close"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(quits, 1);
}
