// The alerts as message boxes: texts shown as they are (a file name is never markup), the
// question's buttons in order, and the consent setting's reading.
#include "BurnDoubles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace burntest;

namespace {

struct Seen {
    QString text, informative;
    Qt::TextFormat textFormat = Qt::AutoText, informativeFormat = Qt::AutoText;
    QStringList buttons;
    bool modal = false;
    bool onTop = false;
};

} // namespace

TEST(Alerts, MessagesAreShownAsPlainTextNeverMarkup)
{
    auto seen = std::make_shared<Seen>();
    const QString message = QStringLiteral("“<b>x</b>” stays where it is");
    const QString informative = QStringLiteral("<i>not italic</i> & <a href=\"file:///\">no link</a>");
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        seen->modal = box->isModal();
        seen->onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen->text = label->text();
            seen->textFormat = label->textFormat();
        }
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            seen->informative = label->text();
            seen->informativeFormat = label->textFormat();
        }
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        box->buttons().first()->click();
    });
    timer->start();
    MessageBoxAlerts().tell(message, informative);
    EXPECT_EQ(seen->text, message);
    EXPECT_EQ(seen->textFormat, Qt::PlainText);
    EXPECT_EQ(seen->informative, informative);
    EXPECT_EQ(seen->informativeFormat, Qt::PlainText);
    EXPECT_EQ(seen->buttons.size(), 1);
    EXPECT_TRUE(seen->modal);
    EXPECT_TRUE(seen->onTop);
}

TEST(Alerts, TheQuestionHasItsTwoButtonsInOrderAndTellsWhichWasChosen)
{
    for (const bool first : { true, false }) {
        auto seen = std::make_shared<QStringList>();
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, seen, first] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            for (QAbstractButton* button : box->buttons())
                *seen << button->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == (first ? Burning::consentTrash : Burning::consentShow))
                    button->click();
        });
        timer->start();
        const bool answer = MessageBoxAlerts().ask(Burning::consentMessage, Burning::consentInformative,
                                                   Burning::consentTrash, Burning::consentShow);
        EXPECT_EQ(answer, first);
        EXPECT_TRUE(seen->contains(Burning::consentTrash));
        EXPECT_TRUE(seen->contains(Burning::consentShow));
        EXPECT_EQ(seen->size(), 2);
    }
}

TEST(BurnServicesConsent, OnlyABooleanCountsAsAnAnswer)
{
    Services s;
    EXPECT_EQ(s.services.toTrash(), std::nullopt);
    s.store.setString(QStringLiteral("burnToTrash"), QStringLiteral("yes"));
    EXPECT_EQ(s.services.toTrash(), std::nullopt);
    bool got = false, answered = false;
    s.alerts.answer = false;
    s.services.consent([&](bool toTrash) {
        got = toTrash;
        answered = true;
    });
    EXPECT_FALSE(answered);   // never inside the call
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(got);
    EXPECT_EQ(s.alerts.asked.size(), 1u);
    EXPECT_EQ(s.services.toTrash(), std::optional<bool>(false));

    s.store.setBool(QStringLiteral("burnToTrash"), true);
    answered = false;
    s.services.consent([&](bool toTrash) {
        got = toTrash;
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_TRUE(got);
    EXPECT_EQ(s.alerts.asked.size(), 1u);
}

TEST(BurnServicesConsent, TellIsLaterOnTheMainQueue)
{
    Services s;
    s.services.tell(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_TRUE(s.alerts.told.empty());
    ASSERT_TRUE(spinUntil([&] { return !s.alerts.told.empty(); }));
    EXPECT_EQ(s.alerts.told[0].message, QStringLiteral("a"));
}
