/*
 * Shows the user the outcome of an update check in message boxes and passes the answer back
 * through a callback. The boxes are shown without blocking, so a reply comes later, when the box
 * finishes. One box is tracked at a time in dialog_, and message() replaces the previous one. A
 * delegate can take over the announcement of an update found by a scheduled check, in which case
 * the reply is kept in heldReply_ instead of being asked for.
 */
#include "platform/updates/StandardUserDriver.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

StandardUserDriver::StandardUserDriver(QString currentVersion, UserDriverDelegate* delegate)
    : immediateFocus([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }),
      currentVersion_(std::move(currentVersion)), delegate_(delegate)
{
}

StandardUserDriver::~StandardUserDriver()
{
    if (dialog_)
        delete dialog_.data();
}

bool StandardUserDriver::showing() const { return dialog_ && dialog_->isVisible(); }

QMessageBox* StandardUserDriver::message(const QString& title, const QString& text, const QString& detail)
{
    // A message box is a widget and needs a QApplication. Without one the result is null, and
    // callers that owe an answer reply false.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Deleted from the event loop, not here, since this may run inside one of the old box's own
    // signals.
    if (dialog_)
        dialog_->deleteLater();
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    // Versions come from the feed: shown as plain text, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(detail);
    dialog_ = box;
    return box;
}

void StandardUserDriver::showUpdateFound(const UpdateItem& item, bool userInitiated, std::function<void(bool)> reply)
{
    heldReply_ = nullptr;
    bool handle = true;
    // The delegate is consulted only for a check the user did not start; a check by the user
    // always goes on to the dialog. Without a delegate, or with one that has no gentle reminders,
    // handle stays true.
    if (!userInitiated && delegate_ && delegate_->supportsGentleReminders())
        handle = delegate_->shouldHandleShowingScheduledUpdate(item, immediateFocus && immediateFocus());
    // Told in both cases, before anything is shown or held, so the delegate can put up its own
    // reminder when handle is false.
    if (delegate_)
        delegate_->willHandleShowingUpdate(handle, item);
    if (!handle) {
        // Held until the user asks: a check started by the user shows it.
        heldReply_ = std::move(reply);
        return;
    }
    if (delegate_)
        delegate_->didReceiveUserAttention(item);
    QMessageBox* box = message(QStringLiteral("Software Update"), QStringLiteral("A new version of Velmora is available!"),
                               QStringLiteral("Velmora %1 is now available—you have %2. Would you like to install it now?")
                                   .arg(item.displayVersion, currentVersion_));
    if (!box)
        return reply(false);
    QPushButton* install = box->addButton(QStringLiteral("Install Update"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Remind Me Later"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // Anything but the install button counts as no, including closing the box. The box is also the
    // connection's context, so the lambda cannot run after the box is gone.
    QObject::connect(box, &QMessageBox::finished, box, [box, install, reply] { reply(box->clickedButton() == install); });
    box->show();
    box->raise();
    box->activateWindow();
}

void StandardUserDriver::showUpToDate()
{
    if (QMessageBox* box = message(QStringLiteral("Software Update"), QStringLiteral("You’re up to date!"),
                                   QStringLiteral("Velmora %1 is currently the newest version available.").arg(currentVersion_))) {
        box->show();
        box->raise();
        box->activateWindow();
    }
}

void StandardUserDriver::showError(const QString& error)
{
    if (QMessageBox* box = message(QStringLiteral("Software Update"), QStringLiteral("Update Error!"), error)) {
        box->setIcon(QMessageBox::Warning);
        box->show();
        box->raise();
        box->activateWindow();
    }
}

void StandardUserDriver::showInstalled(const UpdateItem& item, bool mayRelaunch, std::function<void(bool)> reply)
{
    QMessageBox* box = message(QStringLiteral("Software Update"), QStringLiteral("Velmora %1 is installed.").arg(item.displayVersion),
                               mayRelaunch ? QStringLiteral("Restart Velmora now to use it?")
                                           : QStringLiteral("It starts the next time Velmora starts."));
    if (!box)
        return reply(false);
    // Stays null when no restart is offered. Qt then supplies an OK button by itself, and the
    // handler below replies false whatever is clicked, so a restart can only follow a click on
    // Restart Now.
    QPushButton* again = nullptr;
    if (mayRelaunch) {
        again = box->addButton(QStringLiteral("Restart Now"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(again);
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, again, reply] { reply(again && box->clickedButton() == again); });
    box->show();
    box->raise();
    box->activateWindow();
}

void StandardUserDriver::dismiss()
{
    // Only a held reminder ends with the cycle; dialogs that tell an outcome stay for the user.
    heldReply_ = nullptr;
    if (delegate_)
        delegate_->willFinishUpdateSession();
}
