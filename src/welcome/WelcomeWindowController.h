#pragma once

#include "welcome/WelcomeQml.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMainWindow;
class QMenuBar;
class QQuickWidget;
class WelcomeArt;
class WelcomeModel;

// The welcome tour's window: 820 x 580 points of pages, not resizable, titled "Welcome to
// Velmora", centred on the screen. It owns its window, which is hidden (not destroyed)
// when closed; the tour's state and pictures are its own and start afresh with each
// controller. Its pictures start decoding in the background when it is made.
class WelcomeWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 820;
    static constexpr int height = 580;

    // `appearance`: light or dark pages (the desktop's choice when not given).
    explicit WelcomeWindowController(std::optional<WelcomeQml::Appearance> appearance = std::nullopt,
                                     QObject* parent = nullptr);
    ~WelcomeWindowController() override;

    WelcomeModel& model() const { return *model_; }
    const std::shared_ptr<WelcomeArt>& art() const { return art_; }
    QMainWindow* window() const { return window_.get(); }
    QQuickWidget* pages() const { return pages_; }

    // Puts a menu bar made for this window in place (the program's main menu).
    void setMenuBar(QMenuBar* bar);
    // Shows the window, raises it and gives it the keyboard.
    void show();
    // Closes the window, as its close box does.
    void close();

    // Called when the window is about to close; does nothing until the owner sets it.
    std::function<void()> onClose = [] {};

private:
    std::shared_ptr<WelcomeArt> art_;
    std::unique_ptr<WelcomeModel> model_;
    std::unique_ptr<QMainWindow> window_;
    QQuickWidget* pages_ = nullptr;
};
