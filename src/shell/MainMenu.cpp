#include "shell/MainMenu.h"

#include "platform/Bundle.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace MainMenu {

namespace {

QKeySequence ctrl(char letter)
{
    const bool shift = letter >= 'A' && letter <= 'Z';
    const int key = Qt::Key_A + (shift ? letter - 'A' : letter - 'a');
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (shift)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

Entry separator() { return {}; }

// The standard editing commands go to the object holding the keyboard focus (a line
// edit, a text area, a Qt Quick text field), when it has them.
void sendToFocus(const char* method)
{
    QObject* target = QGuiApplication::focusObject();
    if (!target)
        return;
    if (target->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(target, method);
}

QWindow* activeWindow(QWidget* window)
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    return window ? window->windowHandle() : nullptr;
}

// Windows worth listing: visible ordinary titled windows (never the desktop pictures,
// overlays or the fireplace panel, which are frameless).
std::vector<QWindow*> listedWindows()
{
    std::vector<QWindow*> windows;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = w->type();
        if (!w->isVisible() || w->title().isEmpty() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        if (w->flags() & (Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint))
            continue;
        windows.push_back(w);
    }
    return windows;
}

} // namespace

std::vector<Menu> table()
{
    return {
        {QStringLiteral("Velmora"),
         {{QStringLiteral("About Velmora"), Command::about, {}},
          separator(),
          {QStringLiteral("Hide Velmora"), Command::hide, ctrl('h')},
          separator(),
          {QStringLiteral("Quit Velmora"), Command::quit, ctrl('q')}}},
        {QStringLiteral("Edit"),
         {{QStringLiteral("Undo"), Command::undo, ctrl('z')},
          {QStringLiteral("Redo"), Command::redo, ctrl('Z')},
          separator(),
          {QStringLiteral("Cut"), Command::cut, ctrl('x')},
          {QStringLiteral("Copy"), Command::copy, ctrl('c')},
          {QStringLiteral("Paste"), Command::paste, ctrl('v')},
          {QStringLiteral("Select All"), Command::selectAll, ctrl('a')}}},
        {QStringLiteral("Window"),
         {{QStringLiteral("Minimize"), Command::minimize, ctrl('m')},
          {QStringLiteral("Close"), Command::close, ctrl('w')}}},
    };
}

void perform(Command command, QWidget* window, const std::function<void()>& quit)
{
    switch (command) {
    case Command::none:
        return;
    case Command::about: {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About Velmora"),
                        QStringLiteral("Velmora\nVersion ") + Bundle::version(), QMessageBox::Ok, window);
        box.setTextFormat(Qt::PlainText);
        if (window && !window->windowIcon().isNull())
            box.setIconPixmap(window->windowIcon().pixmap(64, 64));
        box.exec();
        return;
    }
    case Command::hide:
        // Hiding the program here means hiding its one ordinary window; it stays in
        // the taskbar to come back from.
        if (window)
            window->showMinimized();
        return;
    case Command::quit:
        if (quit)
            quit();
        return;
    case Command::undo: return sendToFocus("undo");
    case Command::redo: return sendToFocus("redo");
    case Command::cut: return sendToFocus("cut");
    case Command::copy: return sendToFocus("copy");
    case Command::paste: return sendToFocus("paste");
    case Command::selectAll: return sendToFocus("selectAll");
    case Command::minimize:
        if (QWindow* w = activeWindow(window))
            w->showMinimized();
        return;
    case Command::close:
        if (QWindow* w = activeWindow(window))
            w->close();
        return;
    }
}

QMenuBar* build(QWidget* window, std::function<void()> quit)
{
    auto* bar = new QMenuBar(window);
    const QPointer<QWidget> guard(window);
    for (const Menu& spec : table()) {
        QMenu* menu = bar->addMenu(spec.title);
        for (const Entry& entry : spec.entries) {
            if (entry.title.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(entry.title);
            action->setShortcut(entry.key);
            action->setMenuRole(QAction::NoRole);
            const Command command = entry.command;
            QObject::connect(action, &QAction::triggered, bar,
                             [guard, command, quit] { perform(command, guard.data(), quit); });
        }
        if (spec.title != QStringLiteral("Window"))
            continue;
        // The list of open windows, refreshed each time the menu opens.
        const int fixed = static_cast<int>(menu->actions().size());
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fixed] {
            const QList<QAction*> all = menu->actions();
            for (qsizetype i = fixed; i < all.size(); ++i) {
                menu->removeAction(all[i]);
                delete all[i];
            }
            const std::vector<QWindow*> windows = listedWindows();
            if (windows.empty())
                return;
            menu->addSeparator();
            for (QWindow* w : windows) {
                QString title = w->title();
                QAction* action = menu->addAction(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
                action->setCheckable(true);
                action->setChecked(w == QGuiApplication::focusWindow());
                const QPointer<QWindow> target(w);
                QObject::connect(action, &QAction::triggered, menu, [target] {
                    if (target) {
                        target->showNormal();
                        target->requestActivate();
                    }
                });
            }
        });
    }
    return bar;
}

} // namespace MainMenu
