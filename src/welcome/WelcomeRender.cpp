#include "welcome/WelcomeRender.h"

#include "welcome/WelcomeArt.h"
#include "welcome/WelcomeModel.h"
#include "welcome/WelcomeQml.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QThread>
#include <cstdio>
#include <vector>

namespace WelcomeRender {

namespace {

std::vector<Job> jobs()
{
    // The fire page is cold for 0.7 s and lights over 1.8 s: it is taken after both.
    return {{QStringLiteral("page0"), 0, false, 0.6},
            {QStringLiteral("page1"), 1, false, 0.6},
            {QStringLiteral("page2"), 2, false, 3.0},
            {QStringLiteral("page3"), 3, false, 0.6},
            {QStringLiteral("page0-dark"), 0, true, 0.6}};
}

} // namespace

QStringList jobNames()
{
    QStringList names;
    for (const Job& job : jobs())
        names << job.name;
    return names;
}

int main(const QString& dir)
{
    // No window reaches a screen: the offscreen platform at a backing scale of 2, drawn by
    // the software scene graph, so the renders need neither a display nor OpenGL.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_SCALE_FACTOR", "2");
    static int qtArgc = 1;
    static char name[] = "velmora";
    static char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    return run(dir) ? 0 : 1;
}

bool run(const QString& dir)
{
    QDir().mkpath(dir);
    auto art = std::make_shared<WelcomeArt>();
    art->load(true);

    for (const Job& job : jobs()) {
        WelcomeModel model(job.page);
        QQuickView view;
        WelcomeQml::Appearance appearance;
        appearance.dark = job.dark;
        WelcomeQml::setup(*view.engine(), *view.rootContext(), model, art, appearance);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setGeometry(-4000, -4000, 820, 580);
        view.setSource(WelcomeQml::rootUrl());
        for (const auto& error : view.errors())
            std::fprintf(stderr, "%s\n", error.toString().toUtf8().constData());
        view.show();

        // Layout, updates and animations go on while we wait.
        const QDeadlineTimer deadline(qint64(job.waitSeconds * 1000));
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        const QImage image = view.grabWindow();
        const QString path = QDir(dir).filePath(job.name + QStringLiteral(".png"));
        if (!image.isNull() && !image.save(path, "PNG")) {
            std::fprintf(stderr, "velmora: --render-welcome could not write %s\n", path.toUtf8().constData());
            return false;
        }
        view.hide();
        std::printf("wrote %s\n", job.name.toUtf8().constData());
        std::fflush(stdout);
    }
    return true;
}

} // namespace WelcomeRender
