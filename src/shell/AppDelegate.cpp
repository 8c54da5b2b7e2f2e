#include "shell/AppDelegate.h"

#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "shell/InterimFireplace.h"

#include <QCoreApplication>

const std::array<std::pair<const char*, const char*>, 8> AppDelegate::sceneNames = {{
    {"lodge", "Snowy Lodge"},
    {"pixelcabin", "Pixel Cabin"},
    {"pixelvillage", "Pixel Village"},
    {"pixelblossom", "Pixel Blossom"},
    {"pixelcamp", "Pixel Lake Camp"},
    {"maple", "Maple Cottage"},
    {"pixelstudy", "Pixel Study"},
    {"pixellake", "Pixel Rainy Lake"},
}};

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    FireModel::shared();
    audio_ = std::make_unique<FireAudio>();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() { start(); }

void AppDelegate::start()
{
    if (started_)
        return;
    started_ = true;
    // The fire state, with the time the program was away replayed.
    FireModel::shared().load();
    fireplace_ = std::make_unique<InterimFireplace>(FireModel::shared(), *audio_);
    fireplace_->start();
}

void AppDelegate::applicationWillTerminate()
{
    // A termination before start() ran writes nothing.
    if (!started_ || terminated_)
        return;
    terminated_ = true;
    if (fireplace_)
        fireplace_->stop();
}

void AppDelegate::terminate()
{
    applicationWillTerminate();
    QCoreApplication::quit();
}
