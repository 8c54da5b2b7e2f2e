#include "platform/updates/Updater.h"

#include "platform/Defaults.h"
#include "platform/updates/UpdateArchive.h"
#include "platform/updates/UpdateInstall.h"
#include "platform/updates/UpdateSignature.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
const char* const lateProperty = "velmoraLate";
const char* const unsavedProperty = "velmoraUnsaved";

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
    if (feedAddress().isEmpty())
        return fail(QStringLiteral("No update feed is set."));
    if (!feed.isValid() || feed.isRelative() || feed.host().isEmpty())
        return fail(QStringLiteral("The update feed address \"%1\" is not a valid address.").arg(feedAddress()));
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

QNetworkReply* Updater::get(const QUrl& url, qint64 limit, int deadlineMs)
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
    // The transfer timeout restarts with every byte: a server sending one now and then
    // would hold the check open for ever.
    if (deadlineMs > 0) {
        QTimer::singleShot(deadlineMs, reply, [reply] {
            if (reply->isFinished())
                return;
            reply->setProperty(lateProperty, true);
            reply->abort();
        });
    }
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
    const QUrl feed(feedAddress(), QUrl::StrictMode);
    if (!UpdateFeed::allowedAddress(feed, setup_.loopbackHttp))
        return abort(QStringLiteral("The update feed address \"%1\" is not a valid https address.").arg(feedAddress()));
    reply_ = get(feed, feedLimit, setup_.feedDeadlineMs);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, session] { feedArrived(reply, session); });
}

namespace {

// Why a transfer failed; `tooLarge` says what its size limit was.
QString transferError(QNetworkReply* reply, const QString& what, const QString& tooLarge, int deadlineMs)
{
    if (reply->property(tooLargeProperty).toBool())
        return tooLarge;
    if (reply->property(lateProperty).toBool())
        return QStringLiteral("The %1 did not arrive within %2 seconds.").arg(what).arg(deadlineMs / 1000.0);
    if (const QString unsaved = reply->property(unsavedProperty).toString(); !unsaved.isEmpty())
        return QStringLiteral("The %1 could not be saved: %2").arg(what, unsaved);
    return QStringLiteral("The %1 could not be downloaded: %2").arg(what, reply->errorString());
}

} // namespace

void Updater::feedArrived(QNetworkReply* reply, int session)
{
    reply->deleteLater();
    if (session != session_)
        return;
    if (reply->error() != QNetworkReply::NoError || reply->property(tooLargeProperty).toBool())
        return abort(transferError(reply, QStringLiteral("update feed"),
                                   QStringLiteral("The update feed is larger than %1 KB, more than any feed holds.").arg(feedLimit / 1024),
                                   setup_.feedDeadlineMs));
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
    if (item->length > setup_.maxPackageBytes)
        return abort(QStringLiteral("The update %1 announces %2 bytes, more than a package may hold (%3 MB).")
                         .arg(item->displayVersion)
                         .arg(item->length)
                         .arg(setup_.maxPackageBytes >> 20));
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
    dropStaging();
    QString why;
    download_ = UpdateInstall::makeStagingFolder(setup_.installPrefix, &why);
    if (download_.isEmpty())
        return abort(why);
    package_ = std::make_unique<QFile>(QDir(download_).filePath(QStringLiteral("package")));
    if (!package_->open(QIODevice::WriteOnly))
        return abort(QStringLiteral("The update could not be saved: %1").arg(package_->errorString()));
    packageBytes_ = 0;
    reply_ = get(item.url, item.length, setup_.downloadDeadlineMs);
    QNetworkReply* reply = reply_;
    // What is read goes to the file at once; the reply holds at most this much besides.
    reply->setReadBufferSize(1 << 20);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, session] {
        if (session == session_)
            received(reply);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, session] { downloaded(reply, session); });
}

void Updater::received(QNetworkReply* reply)
{
    if (!package_ || !item_ || reply->property(tooLargeProperty).toBool() || reply->property(unsavedProperty).isValid())
        return;
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(256 * 1024);
        if (chunk.isEmpty())
            return;
        packageBytes_ += chunk.size();
        if (packageBytes_ > item_->length) {
            reply->setProperty(tooLargeProperty, true);
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        if (package_->write(chunk) != chunk.size()) {
            reply->setProperty(unsavedProperty, package_->errorString());
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
    }
}

void Updater::downloaded(QNetworkReply* reply, int session)
{
    reply->deleteLater();
    if (session != session_ || !item_ || !package_)
        return;
    if (reply->error() == QNetworkReply::NoError)
        received(reply);
    if (reply->error() != QNetworkReply::NoError || reply->property(tooLargeProperty).toBool() ||
        reply->property(unsavedProperty).isValid())
        return abort(transferError(reply, QStringLiteral("update"), QStringLiteral("The update is larger than announced."),
                                   setup_.downloadDeadlineMs));
    if (!package_->flush() || package_->error() != QFileDevice::NoError)
        return abort(QStringLiteral("The update could not be saved: %1").arg(package_->errorString()));
    package_->close();
    if (packageBytes_ != item_->length)
        return abort(QStringLiteral("The update's size (%1 bytes) is not the announced %2 bytes.").arg(packageBytes_).arg(item_->length));

    // Checked and unpacked from the file mapped into memory: pages the system may drop
    // again, not a copy of the package.
    QFile saved(package_->fileName());
    const uchar* bytes = saved.open(QIODevice::ReadOnly) ? saved.map(0, packageBytes_) : nullptr;
    if (!bytes)
        return abort(QStringLiteral("The update could not be read back: %1").arg(saved.errorString()));
    const QByteArray package = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(packageBytes_));
    if (!UpdateSignature::verify(package, item_->signature, setup_.publicKey))
        return abort(QStringLiteral("The update's signature is not valid."));

    QString why;
    staging_ = UpdateInstall::makeStagingFolder(setup_.installPrefix, &why);
    if (staging_.isEmpty())
        return abort(why);
    const auto version = UpdateArchive::unpack(package, staging_, &why);
    saved.unmap(const_cast<uchar*>(bytes));
    saved.close();
    package_.reset();
    QDir(download_).removeRecursively();
    download_.clear();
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
    package_.reset();
    if (!download_.isEmpty())
        QDir(download_).removeRecursively();
    download_.clear();
}
