#include "shell/AppDelegate.h"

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

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() { start(); }

void AppDelegate::start()
{
    if (started_)
        return;
    started_ = true;
}

void AppDelegate::applicationWillTerminate()
{
    // A termination before start() ran writes nothing.
    if (!started_ || terminated_)
        return;
    terminated_ = true;
}

void AppDelegate::terminate()
{
    applicationWillTerminate();
    QCoreApplication::quit();
}
