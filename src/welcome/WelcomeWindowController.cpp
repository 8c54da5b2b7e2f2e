#include "welcome/WelcomeWindowController.h"

#include "welcome/WelcomeArt.h"
#include "welcome/WelcomeModel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>

namespace {

class TourWindow : public QMainWindow {
public:
    std::function<void()> willClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        if (event->isAccepted() && willClose)
            willClose();
    }
};

} // namespace

WelcomeWindowController::WelcomeWindowController(std::optional<WelcomeQml::Appearance> appearance, QObject* parent)
    : QObject(parent)
{
    art_ = std::make_shared<WelcomeArt>();
    art_->load(false);
    model_ = std::make_unique<WelcomeModel>(0);

    auto window = std::make_unique<TourWindow>();
    window->setWindowTitle(QStringLiteral("Welcome to Velmora"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->willClose = [this] {
        if (onClose)
            onClose();
    };

    pages_ = new QQuickWidget(window.get());
    pages_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    pages_->setFixedSize(width, height);
    pages_->setFocusPolicy(Qt::StrongFocus);
    WelcomeQml::setup(*pages_->engine(), *pages_->rootContext(), *model_, art_,
                      appearance ? *appearance : WelcomeQml::desktopAppearance());
    pages_->setSource(WelcomeQml::rootUrl());
    window->setCentralWidget(pages_);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window_ = std::move(window);

    // Ending the tour from its last page closes the window like its close box.
    QPointer<WelcomeWindowController> self(this);
    model_->onFinish = [self] {
        if (self)
            self->close();
    };
}

WelcomeWindowController::~WelcomeWindowController()
{
    if (auto* w = static_cast<TourWindow*>(window_.get()))
        w->willClose = nullptr;
}

void WelcomeWindowController::setMenuBar(QMenuBar* bar)
{
    window_->setMenuBar(bar);
}

void WelcomeWindowController::show()
{
    if (!window_->isVisible()) {
        window_->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
    pages_->setFocus();
}

void WelcomeWindowController::close()
{
    window_->close();
}
