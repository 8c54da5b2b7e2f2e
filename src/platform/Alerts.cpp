#include "platform/Alerts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The application's name in the title; plain text throughout; brought to the front.
void prepare(QMessageBox& box, const QString& message, const QString& informative)
{
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informative);
    // The box guesses the informative text's format on its own: it is plain too.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int run(QMessageBox& box)
{
    box.show();
    box.raise();
    box.activateWindow();
    return box.exec();
}

} // namespace

void MessageBoxAlerts::tell(const QString& message, const QString& informative)
{
    QMessageBox box;
    prepare(box, message, informative);
    box.setStandardButtons(QMessageBox::Ok);
    run(box);
}

bool MessageBoxAlerts::ask(const QString& message, const QString& informative, const QString& first,
                           const QString& second)
{
    QMessageBox box;
    prepare(box, message, informative);
    QPushButton* yes = box.addButton(first, QMessageBox::AcceptRole);
    box.addButton(second, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    run(box);
    return box.clickedButton() == yes;
}

MessageBoxAlerts& MessageBoxAlerts::shared()
{
    static MessageBoxAlerts alerts;
    return alerts;
}
