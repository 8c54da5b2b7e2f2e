#include "devmodes/FireShots.h"

#include "devmodes/RoomShots.h"
#include "devmodes/ShotKit.h"
#include "fireplace/FireModel.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <QDir>

#include <cstdio>

namespace Bench {

std::vector<FireJob> fireJobs()
{
    if (!qEnvironmentVariableIsSet("TOLVEK_FIRE_TEST")) {
        const QString night = QStringLiteral("night");
        return {{QStringLiteral("lodge_full"), QStringLiteral("lodge"), night, 1.0f, 3, 0.35f},
                {QStringLiteral("lodge_long"), QStringLiteral("lodge"), night, 0.85f, 3, 0.95f},
                {QStringLiteral("pixelcabin_low"), QStringLiteral("pixelcabin"), QStringLiteral("dusk"), 0.3f, 2, 0.8f},
                {QStringLiteral("maple_full"), QStringLiteral("maple"), night, 1.0f, 3, 0.4f},
                {QStringLiteral("pixelcamp_full"), QStringLiteral("pixelcamp"), night, 1.0f, 3, 0.4f},
                {QStringLiteral("pixelvillage_day"), QStringLiteral("pixelvillage"), QStringLiteral("day"), 0.9f, 3, 0.5f}};
    }
    const QString time = qEnvironmentVariableIsSet("TOLVEK_FIRE_TIME") ? qEnvironmentVariable("TOLVEK_FIRE_TIME")
                                                                       : QStringLiteral("night");
    std::vector<FireJob> jobs;
    for (const QString& room : qEnvironmentVariable("TOLVEK_FIRE_TEST").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        jobs.push_back({room + QStringLiteral("_full"), room, time, 1.0f, 3, 0.4f});
        jobs.push_back({room + QStringLiteral("_low"), room, time, 0.35f, 2, 0.8f});
    }
    return jobs;
}

void fireTest(const QString& folder, const FirePrinter& print)
{
    // An error here (a file in the way) shows only as the pictures failing to be written.
    QDir().mkpath(folder);
    const QDir out(folder);
    const bool wholeRooms = qEnvironmentVariableIsSet("TOLVEK_FIRE_TEST");

    for (const FireJob& job : fireJobs()) {
        const std::shared_ptr<const RoomScene> scene = RoomScene::load(job.scene);
        if (!scene)
            continue;
        RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
        RoomShots::drawAsDesigned(view);
        view.show(job.time);
        view.advance(30);
        view.debugPile = std::pair {int(job.logs), 0.0f};
        const QSize size = view.drawableSize();
        const QRect crop = RoomShots::fireCrop(view.rect(scene->layout().firebox), size.width() / 1440.0, size);

        for (int k = 0; k < int(std::size(fireFrameTimes)); ++k) {
            std::optional<RoomUniforms> u = view.uniforms(size, fireFrameTimes[k]);
            if (!u)
                continue;
            u->light = 1;
            u->intensity = job.intensity;
            u->lit = 1;
            u->logs = job.logs;
            u->charAmt = job.charAmt;
            u->topLog = 0.8f;
            const QImage shot = RoomShots::opaqueFrame(view, *u);
            if (shot.isNull() || crop.isEmpty())
                continue;
            if (!RenderTest::write(shot.copy(crop), out, QStringLiteral("%1_%2.png").arg(job.name).arg(k)))
                continue;
            if (wholeRooms && k == 0 && job.name.endsWith(QLatin1String("_full")))
                RenderTest::write(shot, out, job.name + QStringLiteral("_room.png"));
        }
    }
    print(QStringLiteral("fire test written to ") + QDir::cleanPath(out.absolutePath()));
}

void fireTest(const QString& folder)
{
    fireTest(folder, [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
}

} // namespace Bench
