#include "platform/updates/Updater.h"

#include "platform/Defaults.h"
#include "platform/updates/UpdateArchive.h"
#include "platform/updates/UpdateInstall.h"
#include "platform/updates/UpdateSignature.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cmath>

namespace {

const QString automaticChecksKey = QStringLiteral("updates.automaticChecks");
const QString automaticInstallKey = QStringLiteral("updates.automaticInstall");
const QString launchedBeforeKey = QStringLiteral("updates.launchedBefore");
const QString lastCheckKey = QStringLiteral("updates.lastCheckTime");

constexpr qint64 feedLimit = 1024 * 1024;
const char* const tooLargeProperty = "velmoraTooLarge";

double wallNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

} // namespace

Updater::Updater(UpdaterSetup setup, UpdaterDelegate* delegate, UserDriver* driver, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), delegate_(delegate), driver_(driver), network_(std::make_unique<QNetworkAccessManager>())
{
    scheduleTimer_.setSingleShot(true);
    connect(&scheduleTimer_, &QTimer::timeout, this, &Updater::scheduledCheck);
}

Updater::~Updater()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    dropStaging();
}

QString Updater::feedAddress() const
{
    if (delegate_)
        if (auto feed = delegate_->feedAddress())
            return *feed;
    return setup_.feed;
}

bool Updater::start(QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (started_)
        return true;
    if (!setup_.settings)
        return fail(QStringLiteral("The updater has no settings."));
    const QUrl feed(feedAddress(), QUrl::StrictMode);
    if (feedAddress().isEmpty() || !feed.isValid())
        return fail(QStringLiteral("No update feed is set."));
    if (!UpdateFeed::allowedAddress(feed, setup_.loopbackHttp))
        return fail(QStringLiteral("The update feed %1 is not an https address.").arg(feed.toDisplayString()));
    if (setup_.publicKey.size() != 32)
        return fail(QStringLiteral("This build has no key to check updates with."));
    if (!UpdateFeed::isVersion(setup_.currentVersion))
        return fail(QStringLiteral("The program's version %1 cannot be compared.").arg(setup_.currentVersion));
    if (setup_.installPrefix.isEmpty())
        return fail(QStringLiteral("Velmora is not installed (it runs from a build folder): there is nothing to update."));
    if (!UpdateInstall::replaceable(setup_.installPrefix))
        return fail(QStringLiteral("The installed program in %1 cannot be replaced by this user.").arg(setup_.installPrefix));
    started_ = true;
    setup_.settings->setBool(launchedBeforeKey, true);
    schedule();
    return true;
}

bool Updater::canCheckForUpdates() const
{
    return started_ && (state_ == State::idle || state_ == State::waitingForUser);
}

bool Updater::automaticallyChecksForUpdates() const
{
    // Off until the user switches it on: nothing is fetched unasked.
    return setup_.settings && setup_.settings->boolValue(automaticChecksKey).value_or(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    if (!setup_.settings)
        return;
    setup_.settings->setBool(automaticChecksKey, on);
    schedule();
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return setup_.settings && setup_.settings->boolValue(automaticInstallKey).value_or(false);
}

void Updater::schedule()
{
    scheduleTimer_.stop();
    if (!started_ || !automaticallyChecksForUpdates())
        return;
    const double last = setup_.settings->doubleValue(lastCheckKey).value_or(0);
    const double now = wallNow();
    // A last check in the future (a clock set back) counts as due.
    const double left = last > now ? 0 : setup_.checkIntervalSeconds - (now - last);
    // Looked at again at least hourly, so a suspended machine catches up soon after waking.
    const double ms = std::clamp(left * 1000.0, double(setup_.firstScheduledCheckMs), 3600.0 * 1000.0);
    scheduleTimer_.start(int(std::lround(ms)));
}

void Updater::scheduledCheck()
{
    const double last = setup_.settings->doubleValue(lastCheckKey).value_or(0);
    const double now = wallNow();
    if (state_ == State::idle && (last > now || now - last >= setup_.checkIntervalSeconds))
        checkForUpdatesInBackground();
    else
        schedule();
}

void Updater::checkForUpdates() { check(true); }
void Updater::checkForUpdatesInBackground() { check(false); }

QNetworkReply* Updater::get(const QUrl& url, qint64 limit)
{
    QNetworkRequest request(url);
    // Every redirect is checked against the same rule as the address itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(setup_.transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velmora/%1").arg(setup_.currentVersion));
    QNetworkReply* reply = network_->get(request);
    const bool loopback = setup_.loopbackHttp;
    connect(reply, &QNetworkReply::redirected, reply, [reply, loopback](const QUrl& to) {
        if (UpdateFeed::allowedAddress(to, loopback))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if ((received > limit || total > limit) && !reply->property(tooLargeProperty).toBool()) {
            reply->setProperty(tooLargeProperty, true);
            // Not from inside the reply's own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    return reply;
}

void Updater::check(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    const int session = ++session_;
    state_ = State::checking;
    userInitiated_ = userInitiated;
    attended_ = userInitiated;
    item_.reset();
    setup_.settings->setDouble(lastCheckKey, wallNow());
    reply_ = get(QUrl(feedAddress(), QUrl::StrictMode), feedLimit);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, session] { feedArrived(reply, session); });
}

namespace {

QString transferError(QNetworkReply* reply, const QString& what)
{
    if (reply->property(tooLargeProperty).toBool())
        return QStringLiteral("The %1 is larger than announced.").arg(what);
    return QStringLiteral("The %1 could not be downloaded: %2").arg(what, reply->errorString());
}

} // namespace

void Updater::feedArrived(QNetworkReply* reply, int session)
{
    reply->deleteLater();
    if (session != session_)
        return;
    if (reply->error() != QNetworkReply::NoError || reply->property(tooLargeProperty).toBool())
        return abort(transferError(reply, QStringLiteral("update feed")));
    QString why;
    const auto items = UpdateFeed::parse(reply->readAll(), &why);
    if (!items)
        return abort(why);
    const auto item = UpdateFeed::newestNewer(*items, setup_.currentVersion);
    if (!item) {
        if (delegate_)
            delegate_->didNotFindUpdate();
        if (userInitiated_ && driver_)
            driver_->showUpToDate();
        return finishCycle();
    }
    if (!UpdateFeed::allowedAddress(item->url, setup_.loopbackHttp))
        return abort(QStringLiteral("The update's address %1 is not an https address.").arg(item->url.toDisplayString()));
    item_ = item;
    if (delegate_)
        delegate_->didFindValidUpdate(*item);
    if (session != session_)
        return;
    if (!userInitiated_ && automaticallyDownloadsUpdates())
        return download(*item, session);

    state_ = State::waitingForUser;
    if (!driver_)
        return finishCycle();
    driver_->showUpdateFound(*item, userInitiated_, [this, session, guard = QPointer<Updater>(this)](bool install) {
        if (!guard || session != session_ || state_ != State::waitingForUser)
            return;
        if (!install)
            return finishCycle();
        attended_ = true;
        download(*item_, session);
    });
}

void Updater::download(const UpdateItem& item, int session)
{
    state_ = State::downloading;
    reply_ = get(item.url, item.length);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, session] { downloaded(reply, session); });
}

void Updater::downloaded(QNetworkReply* reply, int session)
{
    reply->deleteLater();
    if (session != session_ || !item_)
        return;
    if (reply->error() != QNetworkReply::NoError || reply->property(tooLargeProperty).toBool())
        return abort(transferError(reply, QStringLiteral("update")));
    const QByteArray package = reply->readAll();
    if (package.size() != item_->length)
        return abort(QStringLiteral("The update's size (%1 bytes) is not the announced %2 bytes.").arg(package.size()).arg(item_->length));
    if (!UpdateSignature::verify(package, item_->signature, setup_.publicKey))
        return abort(QStringLiteral("The update's signature is not valid."));

    QString why;
    dropStaging();
    staging_ = UpdateInstall::makeStagingFolder(setup_.installPrefix, &why);
    if (staging_.isEmpty())
        return abort(why);
    const auto version = UpdateArchive::unpack(package, staging_, &why);
    if (!version)
        return abort(why);
    if (*version != item_->version)
        return abort(QStringLiteral("The update package is version %1, not the announced %2.").arg(*version, item_->version));

    if (!attended_ && automaticallyDownloadsUpdates()) {
        state_ = State::waitingToInstall;
        const UpdateItem item = *item_;
        QPointer<Updater> self(this);
        const std::function<void()> installNow = [self, session] {
            if (!self || session != self->session_ || self->state_ != State::waitingToInstall)
                return;
            QString error;
            if (!self->installStaged(&error))
                return self->abort(error);
            self->finishCycle();
        };
        if (delegate_)
            delegate_->willInstallOnQuit(item, installNow);
        // Otherwise it waits for installPendingOnQuit().
        return;
    }

    if (!installStaged(&why))
        return abort(why);
    const UpdateItem item = *item_;
    const bool relaunch = setup_.relaunch && (!delegate_ || delegate_->mayRelaunch());
    if (driver_)
        driver_->showInstalled(item, relaunch, [this, relaunch, guard = QPointer<Updater>(this)](bool again) {
            if (guard && again && relaunch)
                setup_.relaunch(setup_.installPrefix + QStringLiteral("/bin/velmora"));
        });
    finishCycle();
}

bool Updater::installStaged(QString* why)
{
    state_ = State::downloading;
    const bool ok = UpdateInstall::install(staging_, setup_.installPrefix, why);
    if (ok) {
        staging_.clear();
        state_ = State::installed;
    }
    return ok;
}

void Updater::installPendingOnQuit()
{
    if (state_ != State::waitingToInstall)
        return;
    QString why;
    if (!installStaged(&why))
        abort(why);
    else
        finishCycle();
}

void Updater::abort(const QString& error)
{
    dropStaging();
    if (state_ != State::installed)
        state_ = State::idle;
    if (delegate_)
        delegate_->didAbort(error);
    if (attended_ && driver_)
        driver_->showError(error);
    finishCycle();
}

void Updater::finishCycle()
{
    ++session_;
    if (state_ != State::installed)
        state_ = State::idle;
    item_.reset();
    if (delegate_)
        delegate_->didFinishUpdateCycle();
    if (driver_)
        driver_->dismiss();
    schedule();
}

void Updater::dropStaging()
{
    if (!staging_.isEmpty())
        QDir(staging_).removeRecursively();
    staging_.clear();
}
