#include "shell/Updates.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/updates/UpdateInstall.h"
#include "platform/updates/UpdateSignature.h"

#include <QDir>
#include <QFileInfo>

Updates::Updates() = default;
Updates::~Updates() = default;

Updates& Updates::shared()
{
    static Updates updates;
    return updates;
}

namespace {

// <prefix> of the installed program, or empty for a run from a build folder.
QString installPrefix()
{
    if (!Bundle::isInstalled())
        return {};
    return QDir::cleanPath(QFileInfo(Bundle::executablePath()).absolutePath() + QStringLiteral("/.."));
}

} // namespace

bool Updates::available()
{
    const QString prefix = installPrefix();
    return !prefix.isEmpty() && !Bundle::updateFeed().isEmpty() && !UpdateSignature::publicKey(Bundle::updatePublicKey()).isEmpty() &&
           UpdateInstall::replaceable(prefix);
}

UpdaterSetup Updates::programSetup(Defaults& settings)
{
    UpdaterSetup setup;
    setup.feed = Bundle::updateFeed();
    setup.publicKey = UpdateSignature::publicKey(Bundle::updatePublicKey());
    setup.currentVersion = Bundle::version();
    setup.installPrefix = installPrefix();
    setup.settings = &settings;
    setup.loopbackHttp = Bundle::updateTestBuild();
    return setup;
}

void Updates::startController()
{
    if (controller_ || !available())
        return;
    startController(programSetup(Defaults::standard()));
}

void Updates::startController(UpdaterSetup setup)
{
    if (controller_)
        return;
    setup.relaunch = [this](const QString& program) {
        relaunch_ = program;
        if (quit)
            quit();
    };
    driver_ = std::make_unique<StandardUserDriver>(setup.currentVersion, this);
    controller_ = std::make_unique<Updater>(std::move(setup), this, driver_.get());
    controller_->start(nullptr);
}

void Updates::checkNow()
{
    if (controller_)
        controller_->checkForUpdates();
}

void Updates::setAutomaticallyChecks(bool on)
{
    if (controller_)
        controller_->setAutomaticallyChecksForUpdates(on);
}

void Updates::applicationWillTerminate()
{
    if (controller_)
        controller_->installPendingOnQuit();
}

void Updates::willHandleShowingUpdate(bool handle, const UpdateItem& item)
{
    // When the driver shows it, its dialog comes to the front itself; otherwise the
    // update waits in the menu.
    if (!handle)
        waiting = item.displayVersion;
}
