#include "welcome/WelcomeArt.h"
#include "welcome/WelcomeModel.h"
#include "welcome/WelcomeQml.h"
#include "welcome/WelcomeRender.h"
#include "welcome/WelcomeWindowController.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "WelcomeTestApp.h"

namespace {

QStringList& qmlWarnings()
{
    static QStringList list;
    return list;
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && context.file && QString::fromUtf8(context.file).startsWith("qrc:"))
        qmlWarnings() << message;
    else if (type != QtDebugMsg && type != QtInfoMsg && message.contains("qrc:/welcome"))
        qmlWarnings() << message;
}

// One page of the tour in a view of its own, as the offline renderer makes them.
struct Page {
    bool appReady = (welcomeTestApp(), true);  // before the view
    std::shared_ptr<WelcomeArt> art = std::make_shared<WelcomeArt>();
    WelcomeModel model;
    QQuickView view;

    explicit Page(int page, bool dark = false, bool pictures = false) : model(page)
    {
        if (pictures)
            art->load(true);
        WelcomeQml::Appearance appearance;
        appearance.dark = dark;
        WelcomeQml::setup(*view.engine(), *view.rootContext(), model, art, appearance);
        view.setSource(WelcomeQml::rootUrl());
        view.show();
        QTest::qWait(30);
    }
    // Searches the visual tree: a Repeater's items are not its QObject children.
    QQuickItem* find(const QString& name) const { return find(view.rootObject(), name); }
    static QQuickItem* find(QQuickItem* item, const QString& name)
    {
        if (!item || item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }
    // The item's opacity as drawn, its layers' included.
    static double shown(const QQuickItem* item)
    {
        double o = 1;
        for (; item; item = item->parentItem())
            o *= item->isVisible() ? item->opacity() : 0;
        return o;
    }
    QImage grab() { return view.grabWindow(); }
};

double brightness(const QImage& image, QRect r)
{
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((r.width() / 4 + 1) * (r.height() / 4 + 1));
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qmlWarnings().clear();
        previous_ = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join("\n").toStdString();
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(PagesTest, EachPageShowsItsTextsAndTheRightButtons)
{
    struct Case { int page; const char* title; const char* bodyStart; bool back; const char* primary; };
    const Case cases[] = {
        {0, "Welcome to Velmora.", "Lofi scenes", false, "Continue"},
        {1, "Twenty-four scenes that move.", "A rainy alley, a night train", true, "Continue"},
        {2, "Or light a fire yourself.", "Eight fireplace rooms", true, "Continue"},
        {3, "It all lives in the system tray.", "Look for the cup in your panel’s system tray", true, "Get Started"},
    };
    for (const Case& c : cases) {
        Page page(c.page);
        ASSERT_TRUE(page.view.rootObject()) << c.page;
        const QQuickItem* title = page.find(QStringLiteral("title%1").arg(c.page));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
        EXPECT_DOUBLE_EQ(Page::shown(title), 1.0) << c.page;
        EXPECT_TRUE(page.find(QStringLiteral("body%1").arg(c.page))->property("text").toString().startsWith(
            QString::fromUtf8(c.bodyStart)));
        // The other pages' texts are not shown.
        for (int other = 0; other < 4; ++other)
            if (other != c.page) {
                EXPECT_DOUBLE_EQ(Page::shown(page.find(QStringLiteral("title%1").arg(other))), 0.0);
            }
        EXPECT_EQ(page.find("back")->isVisible(), c.back) << c.page;
        EXPECT_EQ(page.find("primary")->property("text").toString(), QString::fromUtf8(c.primary));
    }
}

TEST_F(PagesTest, TheTextsSpeakOfALinuxDesktop)
{
    // Every text of every page, the fire steps' included: the file manager, the panel's
    // tray, and the window shown where there is no tray; no other system's places.
    QStringList all;
    Page page(2);
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        const QVariant text = item->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            all << text.toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(page.view.rootObject());
    const QString joined = all.join(QLatin1Char('\n'));
    for (const char* foreign : {"Finder", "menu bar", "Mac", "top of your screen"})
        EXPECT_FALSE(joined.contains(QLatin1String(foreign), Qt::CaseInsensitive)) << foreign;
    for (const char* own : {"file manager", "system tray", "“Velmora” window"})
        EXPECT_TRUE(joined.contains(QString::fromUtf8(own))) << own;
}

TEST_F(PagesTest, TheMockShowsThePanelsTrayWithTheCupLitUp)
{
    Page page(3);
    const QQuickItem* tray = page.find("tray");
    const QQuickItem* cup = page.find("trayCup");
    ASSERT_TRUE(tray);
    ASSERT_TRUE(cup);
    ASSERT_TRUE(page.find("applicationsButton"));
    // The cup sits in the tray, at its right end, and the open menu hangs below it.
    const QRectF trayRect = tray->mapRectToScene(QRectF(0, 0, tray->width(), tray->height()));
    const QRectF cupRect = cup->mapRectToScene(QRectF(0, 0, cup->width(), cup->height()));
    EXPECT_TRUE(trayRect.contains(cupRect));
    EXPECT_GT(cupRect.center().x(), trayRect.center().x());
    // No icon of another system's menu bar is drawn.
    const std::function<void(QQuickItem*)> icons = [&](QQuickItem* item) {
        const QString source = item->property("source").toString();
        EXPECT_FALSE(source.contains(QLatin1String("wifi")) || source.contains(QLatin1String("battery")))
            << source.toStdString();
        for (QQuickItem* child : item->childItems())
            icons(child);
    };
    icons(page.view.rootObject());
}

TEST_F(PagesTest, TheTextsKeepTheSpacerAboveTheButtonRow)
{
    // However the body wraps, the texts end at least 8 above the footer's buttons.
    for (int index = 0; index < 4; ++index) {
        Page page(index);
        const QQuickItem* text = page.find(QStringLiteral("text%1").arg(index));
        const QQuickItem* footer = page.find("footer");
        ASSERT_TRUE(text && footer);
        const double bottom = text->mapToScene(QPointF(0, text->height())).y();
        const double buttons = footer->mapToScene(QPointF(0, 0)).y();
        EXPECT_LE(bottom, buttons - 8 + 0.01) << "page " << index;
        // The footer keeps its place, 26 from the bottom.
        EXPECT_DOUBLE_EQ(buttons + footer->height(), 580 - 26);
        // On pages 1 to 3 the texts start at most 22 below the picture area.
        if (index > 0) {
            EXPECT_LE(text->mapToScene(QPointF(0, 0)).y(), 318 + 22 + 0.01);
        }
    }
}

TEST_F(PagesTest, ReturnContinuesAndFinishesOnTheLastPage)
{
    Page page(0);
    int finished = 0;
    page.model.onFinish = [&] { ++finished; };
    for (int expected = 1; expected <= 3; ++expected) {
        QTest::keyClick(&page.view, Qt::Key_Return);
        EXPECT_EQ(page.model.page(), expected);
    }
    EXPECT_EQ(finished, 0);
    QTest::keyClick(&page.view, Qt::Key_Return);
    EXPECT_EQ(page.model.page(), 3);
    EXPECT_EQ(finished, 1);
}

TEST_F(PagesTest, BackAndContinueButtonsMoveOnePage)
{
    Page page(2);
    QTest::qWait(400);  // the Back button fades in with the page
    const auto centre = [&](const char* name) {
        const QQuickItem* item = page.find(name);
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QTest::mouseClick(&page.view, Qt::LeftButton, {}, centre("back"));
    EXPECT_EQ(page.model.page(), 1);
    QTest::mouseClick(&page.view, Qt::LeftButton, {}, centre("primary"));
    EXPECT_EQ(page.model.page(), 2);
}

TEST_F(PagesTest, DarkPagesUseTheDarkPaperAndAnInverseButton)
{
    Page light(0), dark(0, true);
    const QImage a = light.grab(), b = dark.grab();
    ASSERT_EQ(a.size(), QSize(1640, 1160));
    // Below the texts, left of the dots' row: the page colour.
    EXPECT_EQ(a.pixelColor(800, 1000), QColor(Qt::white));
    const QColor paper = b.pixelColor(800, 1000);
    EXPECT_NEAR(paper.red(), 31, 1);
    EXPECT_EQ(paper.red(), paper.green());
    // The primary button is the page inverted.
    const QQuickItem* button = light.find("primary");
    const QPoint inside = (button->mapToScene(QPointF(6, button->height() / 2)) * 2).toPoint();
    EXPECT_LT(qGray(a.pixel(inside)), 60);
    EXPECT_GT(qGray(b.pixel(inside)), 190);
}

TEST_F(PagesTest, PlaceholdersBeforeThePicturesAndTheFireLightsAfterAPause)
{
    Page page(2, false, true);
    const QRect picture(200, 100, 1240, 300);
    QQuickItem* fire = page.find("firePicture");
    ASSERT_TRUE(fire);
    // Lit again from cold, then taken at once: the fire stays cold for 0.7 s.
    QMetaObject::invokeMethod(fire, "light");
    const double cold = brightness(page.grab(), picture);
    const double litWhenTaken = fire->property("burning").toDouble();
    Page empty(2);
    const double noPictures = brightness(empty.grab(), picture);
    EXPECT_GT(noPictures, cold + 30) << "the faint grey placeholder over white is lighter than the painting";
    QTest::qWait(2700);
    // Under load the animation's timer can run late: give it time to end rather than racing it.
    for (int waited = 0; fire->property("burning").toDouble() < 1.0 && waited < 15000; waited += 50) {
        QTest::qWait(50);
    }
    EXPECT_DOUBLE_EQ(fire->property("burning").toDouble(), 1.0);
    const double lit = brightness(page.grab(), picture);
    // A very slow machine may have taken the first picture late; the fade is then under way.
    if (litWhenTaken < 0.2) {
        EXPECT_GT(lit, cold + 5) << "the burning painting has faded in";
    }
    EXPECT_GE(lit, cold);
}

TEST(WelcomeWindow, FixedTitledWindowThatReportsItsClosing)
{
    welcomeTestApp();
    WelcomeWindowController tour(WelcomeQml::Appearance{});
    int closed = 0;
    tour.onClose = [&] { ++closed; };
    EXPECT_EQ(tour.window()->windowTitle(), QStringLiteral("Welcome to Velmora"));
    tour.show();
    QTest::qWait(30);
    EXPECT_TRUE(tour.window()->isVisible());
    EXPECT_EQ(tour.pages()->size(), QSize(820, 580));
    EXPECT_EQ(tour.window()->minimumSize(), tour.window()->maximumSize());
    // The last page's button closes the window like its close box.
    tour.model().go(3);
    tour.model().finish();
    EXPECT_FALSE(tour.window()->isVisible());
    EXPECT_EQ(closed, 1);
    tour.show();
    tour.window()->close();
    EXPECT_EQ(closed, 2);
}

TEST(WelcomeRender, WritesEveryPageAtTwiceTheSize)
{
    welcomeTestApp();
    QTemporaryDir dir;
    const QString out = dir.filePath("nested/renders");
    EXPECT_TRUE(WelcomeRender::run(out));
    const QStringList names = WelcomeRender::jobNames();
    ASSERT_EQ(names, (QStringList{"page0", "page1", "page2", "page3", "page0-dark"}));
    for (const QString& name : names) {
        const QImage image(QDir(out).filePath(name + ".png"));
        EXPECT_EQ(image.size(), QSize(1640, 1160)) << name.toStdString();
    }
    const QImage light(QDir(out).filePath("page0.png")), dark(QDir(out).filePath("page0-dark.png"));
    EXPECT_EQ(light.pixelColor(800, 1000), QColor(Qt::white));
    EXPECT_NEAR(dark.pixelColor(800, 1000).red(), 31, 1);
}

TEST(WelcomeRender, APageThatCannotBeWrittenIsSaidAndNoOtherFollows)
{
    welcomeTestApp();
    QTemporaryDir dir;
    const QString blocked = dir.filePath("file");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WelcomeRender::run(blocked));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("velmora: --render-welcome could not write " + blocked.toStdString() + "/page0.png\n"),
              std::string::npos) << err;
    EXPECT_EQ(QFileInfo(blocked).size(), 0);
}
