#pragma once

#include "platform/Symbols.h"

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;
class QTimer;
class QWidget;
class StatusFallbackWindow;

// The program's item in the desktop's system tray. Its menu is made afresh at every
// opening: each click on the icon hands a new, empty menu to the filler and pops it up at
// the pointer (menus exported to the tray host cannot hold sliders, so we pop up our own).
//
// A desktop without a tray (GNOME without an extension, a bare window manager) gets a
// small ordinary window "Velmora" instead, listed in the taskbar, the dock and the window
// switcher, whose button opens the same menu. When a tray appears or goes away later the
// item moves between the two.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    // Fills a fresh, empty menu; called at every opening.
    using MenuFiller = std::function<void(QMenu& menu)>;
    // Whether the desktop has a tray right now; QSystemTrayIcon's answer by default.
    using TrayProbe = std::function<bool()>;

    explicit StatusItem(MenuFiller fill, TrayProbe trayAvailable = {}, QObject* parent = nullptr);
    ~StatusItem() override;

    // The picture of the item: cup, flame or snowflake.
    void setSymbol(Symbol symbol);
    Symbol symbol() const { return symbol_; }

    // Puts the item on the desktop: in the tray when there is one, else the window.
    void show();
    bool inTray() const;
    // The tray icon (null without a tray) and the window used without a tray (null
    // while the tray serves).
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    QWidget* fallbackWindow() const;
    // Looks for the tray now and moves the item between tray and window if it came or
    // went. Once the item is shown this happens when the session bus tells of the
    // StatusNotifierWatcher coming or going, and when the owner of the tray's X selection
    // changes (the caller watches that: setTrayWatched); without that watch, every few
    // seconds.
    void checkTray();
    // Someone calls checkTray() whenever the tray's X selection changes hands: no look
    // every few seconds.
    void setTrayWatched(bool watched);
    bool checksTrayPeriodically() const;

    // Makes a fresh menu and pops it up at `at` (global coordinates); a menu still open
    // is closed first. The menu deletes itself when it closes.
    QMenu* openMenu(const QPoint& at);
    // The same at the pointer.
    QMenu* openMenu();
    // The menu now open, if any.
    QMenu* currentMenu() const { return menu_; }

    // How often the tray's presence is checked again, in milliseconds.
    static constexpr int trayCheckMilliseconds = 5000;

    // Where the window without a tray was last moved by the user: read when it opens,
    // written when the user moves it. Unset, it always opens in the corner.
    struct PlaceStore {
        std::function<std::optional<QPoint>()> load;
        std::function<void(QPoint)> save;
    };
    void setPlaceStore(PlaceStore store) { placeStore_ = std::move(store); }
    std::optional<QPoint> savedWindowPlace() const;
    void saveWindowPlace(QPoint at);
    // The window's top left: the saved place while a grip of the window (its top left
    // 80 x 24 pixels) lies within one of the screens' work areas, else the top right
    // corner of the primary work area, windowMargin pixels in.
    static QPoint windowPlace(std::optional<QPoint> saved, QSize frame, const std::vector<QRect>& areas, QRect primary);
    static constexpr int windowMargin = 16;

signals:
    void menuOpened(QMenu* menu);

private:
    MenuFiller fill_;
    TrayProbe trayAvailable_;
    Symbol symbol_ = Symbol::snowflake;
    bool shown_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusFallbackWindow> window_;
    std::unique_ptr<QTimer> trayCheck_;
    bool trayWatched_ = false;
    QPointer<QMenu> menu_;
    PlaceStore placeStore_;
};
