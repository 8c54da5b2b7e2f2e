#include "platform/desktoppicture/DesktopPicture.h"

#include "platform/Log.h"
#include "platform/desktoppicture/GSettingsDesktopPicture.h"
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "platform/desktoppicture/ToolRunner.h"
#include "platform/desktoppicture/XfconfDesktopPicture.h"

#include <QDir>
#include <QJsonArray>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

std::vector<DesktopScreen> QtDesktopScreens::screens() const
{
    std::vector<DesktopScreen> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return list;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps a screen's top-left corner in device pixels and scales only its size.
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect frame(g.topLeft(), QSize(int(std::lround(g.width() * ratio)),
                                             int(std::lround(g.height() * ratio))));
        list.push_back({screen->name(), frame});
    }
    return list;
}

DesktopPictures::DesktopPictures(std::vector<std::unique_ptr<DesktopPicture>> backends)
    : backends_(std::move(backends))
{
}

std::optional<QString> DesktopPictures::picture(const DesktopScreen& screen)
{
    // The desktop's own setting (listed first) is what the user sees; the root pixmap
    // behind it is hidden, so it is asked only when it is the one shown.
    if (backends_.empty())
        return std::nullopt;
    return backends_.front()->picture(screen);
}

bool DesktopPictures::setPictures(const std::vector<PictureAssignment>& pictures)
{
    bool any = false;
    for (const auto& backend : backends_)
        any = backend->setPictures(pictures) || any;
    return any;
}

QJsonObject DesktopPictures::settings(const std::vector<DesktopScreen>& screens)
{
    QJsonArray list;
    for (const auto& backend : backends_) {
        const QJsonObject one = backend->settings(screens);
        if (!one.isEmpty())
            list.append(one);
    }
    return list.isEmpty() ? QJsonObject() : QJsonObject{{QStringLiteral("backends"), list}};
}

void DesktopPictures::putBack(const QJsonObject& before, const IsOurs& isOurs)
{
    // Every backend is offered every entry and takes only its own kind, so settings kept
    // by a run whose backends differed (another desktop) are never put in the wrong place.
    const QJsonArray list = before.value(QStringLiteral("backends")).toArray();
    for (const auto& backend : backends_)
        for (const QJsonValue& one : list)
            if (one.isObject())
                backend->putBack(one.toObject(), isOurs);
}

std::unique_ptr<DesktopPicture> DesktopPicture::system(const std::optional<QString>& dataFolder)
{
    std::vector<std::unique_ptr<DesktopPicture>> backends;
    auto runner = std::make_shared<ProcessToolRunner>();
    const QStringList desktops = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"))
                                     .toUpper()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const auto names = [&](std::initializer_list<const char*> list) {
        for (const char* name : list)
            if (desktops.contains(QLatin1String(name)))
                return true;
        return false;
    };
    std::unique_ptr<DesktopPicture> own;
    if (names({"GNOME", "UNITY", "UBUNTU", "GNOME-CLASSIC", "GNOME-FLASHBACK"}))
        own = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner);
    else if (names({"X-CINNAMON", "CINNAMON"}))
        own = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::cinnamon, runner);
    else if (names({"MATE"}))
        own = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::mate, runner);
    else if (names({"XFCE"}))
        own = XfconfDesktopPicture::make(runner);
    if (own)
        backends.push_back(std::move(own));

    const QString originals = dataFolder ? *dataFolder + QStringLiteral("/Velmora/Originals") : QString();
    auto root = std::make_unique<RootPixmapDesktopPicture>(originals);
    if (root->connected())
        backends.push_back(std::move(root));
    else
        Log::debug(QStringLiteral("Velmora: no X display for the desktop picture"));
    return std::make_unique<DesktopPictures>(std::move(backends));
}
