#include "platform/StatusItem.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The stand-in for the tray: a small window with one button that opens the menu.
class StatusFallbackWindow final : public QWidget {
public:
    explicit StatusFallbackWindow(StatusItem& item) : item_(item)
    {
        setWindowTitle(QStringLiteral("Velmora"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 14, 10);
        layout->setSpacing(10);

        button_ = new QToolButton(this);
        button_->setObjectName(QStringLiteral("menuButton"));
        button_->setText(QStringLiteral("Velmora"));
        button_->setToolTip(QStringLiteral("Open the Velmora menu"));
        button_->setAccessibleName(QStringLiteral("Velmora menu"));
        button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button_->setIconSize(QSize(22, 22));
        layout->addWidget(button_);

        auto* note = new QLabel(QStringLiteral("No system tray was found:\nthe menu opens from here."), this);
        note->setObjectName(QStringLiteral("note"));
        note->setTextFormat(Qt::PlainText);
        // Ordinary text in the window's own colours: a disabled label's grey is hard to read.
        note->setForegroundRole(QPalette::WindowText);
        layout->addWidget(note);

        QObject::connect(button_, &QToolButton::clicked, this, [this] {
            item_.openMenu(button_->mapToGlobal(QPoint(0, button_->height())));
        });
        setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(this, &QWidget::customContextMenuRequested, this,
                         [this](const QPoint& at) { item_.openMenu(mapToGlobal(at)); });
    }

    void setSymbol(Symbol symbol)
    {
        const QColor ink = palette().color(QPalette::ButtonText);
        QIcon icon;
        for (int size : {16, 22, 32})
            icon.addPixmap(Symbols::tinted(symbol, size, ink));
        button_->setIcon(icon);
        setWindowIcon(Symbols::trayIcon(symbol));
    }

    // Where it opens: the place the user last moved it to when that still lies on a
    // screen, else the top right corner of the primary screen's work area, away from the
    // fire and the room's hot spots in the lower middle.
    void place()
    {
        adjustSize();
        const QPoint at = StatusItem::windowPlace(item_.savedWindowPlace(), frameSize(), availableAreas(),
                                                  QGuiApplication::primaryScreen()
                                                      ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect());
        move(at);
        shownAt_.start();
    }

protected:
    // Closing would leave no way to the menu: the window is minimised instead, and the
    // menu's "Quit Velmora" ends the program.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        showMinimized();
    }

    // A move made once the window manager has placed it is the user's: it is kept.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (isVisible() && shownAt_.isValid() && shownAt_.elapsed() > settleMilliseconds)
            item_.saveWindowPlace(frameGeometry().topLeft());
    }

private:
    static std::vector<QRect> availableAreas()
    {
        std::vector<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas.push_back(screen->availableGeometry());
        return areas;
    }

    static constexpr qint64 settleMilliseconds = 1000;
    StatusItem& item_;
    QToolButton* button_ = nullptr;
    QElapsedTimer shownAt_;
};

QPoint StatusItem::windowPlace(std::optional<QPoint> saved, QSize frame, const std::vector<QRect>& areas, QRect primary)
{
    if (saved) {
        // Kept when enough of the window to grab it lies on some screen.
        const QRect grab(*saved, QSize(std::min(frame.width(), 80), std::min(frame.height(), 24)));
        for (const QRect& area : areas)
            if (area.intersects(grab))
                return *saved;
    }
    if (primary.isEmpty() && !areas.empty())
        primary = areas.front();
    return QPoint(std::max(primary.left(), primary.right() + 1 - windowMargin - frame.width()),
                  primary.top() + windowMargin);
}

std::optional<QPoint> StatusItem::savedWindowPlace() const
{
    return placeStore_.load ? placeStore_.load() : std::nullopt;
}

void StatusItem::saveWindowPlace(QPoint at)
{
    if (placeStore_.save)
        placeStore_.save(at);
}

StatusItem::StatusItem(MenuFiller fill, TrayProbe trayAvailable, QObject* parent)
    : QObject(parent), fill_(std::move(fill)), trayAvailable_(std::move(trayAvailable))
{
    if (!trayAvailable_)
        trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

StatusItem::~StatusItem()
{
    if (menu_)
        delete menu_.data();
}

void StatusItem::setSymbol(Symbol symbol)
{
    symbol_ = symbol;
    if (tray_)
        tray_->setIcon(Symbols::trayIcon(symbol));
    if (window_)
        window_->setSymbol(symbol);
}

void StatusItem::show()
{
    if (!shown_) {
        // Trays that speak D-Bus (StatusNotifierItem) come and go with their watcher.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { checkTray(); });
        }
    }
    shown_ = true;
    checkTray();
    setTrayWatched(trayWatched_);
}

void StatusItem::setTrayWatched(bool watched)
{
    trayWatched_ = watched;
    if (trayWatched_ || !shown_) {
        trayCheck_.reset();
        return;
    }
    if (!trayCheck_) {
        trayCheck_ = std::make_unique<QTimer>();
        trayCheck_->setInterval(trayCheckMilliseconds);
        QObject::connect(trayCheck_.get(), &QTimer::timeout, this, [this] { checkTray(); });
        trayCheck_->start();
    }
}

bool StatusItem::checksTrayPeriodically() const { return trayCheck_ && trayCheck_->isActive(); }

bool StatusItem::inTray() const { return tray_ != nullptr; }

QWidget* StatusItem::fallbackWindow() const { return window_.get(); }

void StatusItem::checkTray()
{
    if (!shown_)
        return;
    const bool tray = trayAvailable_();
    if (tray && !tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(QStringLiteral("Velmora"));
        tray_->setIcon(Symbols::trayIcon(symbol_));
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            // A double click has already opened the menu with its first click.
            if (why != QSystemTrayIcon::DoubleClick)
                openMenu();
        });
        tray_->show();
        window_.reset();
    } else if (!tray && !window_) {
        tray_.reset();
        window_ = std::make_unique<StatusFallbackWindow>(*this);
        window_->setSymbol(symbol_);
        window_->place();
        window_->show();
    }
}

QMenu* StatusItem::openMenu() { return openMenu(QCursor::pos()); }

QMenu* StatusItem::openMenu(const QPoint& at)
{
    if (menu_)
        menu_->close();
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(QStringLiteral("Velmora"));
    if (fill_)
        fill_(*menu);
    menu_ = menu;
    menu->popup(at);
    emit menuOpened(menu);
    return menu;
}
