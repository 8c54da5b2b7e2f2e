// Files dropped from a file manager onto the room's hot-spot window: the drop event over
// the burning fire hands the local files to the fire as a copy (never a move, or the
// source would delete what it thinks it moved); elsewhere, or over a fire that is out,
// the drop is refused.
#include "BurnDoubles.h"

#include "fireplace/FireModel.h"
#include "platform/Screens.h"
#include "room/RoomHotspotWindow.h"
#include "room/RoomView.h"
#include "room/RoomWindow.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace burntest;

TEST(BurningDropEvent, LocalFilesDroppedOnTheFireBecomePapers)
{
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    auto scene = RoomScene::load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    Defaults fireStore;
    ManualClock wall { 1.7e9 };
    FireModel model { fireStore, wall };
    model.fuel = 4500;
    model.lit = true;
    model.catchUp = 1;
    RoomWindow room(screens.front(), scene, model, nullptr);
    RoomHotspotWindow hotspot(screens.front());
    hotspot.setRoom(&room);
    Services s;
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    room.roomView().setBurnServices(&s.services);
    room.roomView().show(QStringLiteral("night"));

    QTemporaryDir dir;
    QList<QUrl> urls;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << makeFile(dir.path(), QStringLiteral("dropped %1.txt").arg(i));
        urls << QUrl::fromLocalFile(files.back());
    }
    urls << QUrl(QStringLiteral("https://example.org/page.html"));
    QMimeData mime;
    mime.setUrls(urls);

    const QRectF box = room.roomView().rect(scene->layout().firebox);
    const auto fire = [&](QPointF roomPoint) { return roomPoint + (room.geometry().topLeft() - hotspot.geometry().topLeft()); };
    const auto drop = [&](QPointF at) {
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&hotspot, &event);
        return std::make_pair(event.isAccepted(), event.dropAction());
    };

    // Beside the fire: refused.
    EXPECT_FALSE(drop(fire(QPointF(box.left() - 60, box.top() - 60))).first);
    spinFor(50);
    EXPECT_TRUE(s.thumbnails.requested.isEmpty());

    const auto [accepted, action] = drop(fire(box.center()));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_TRUE(spinUntil([&] { return room.roomView().burns().items.size() == 3; }));
    EXPECT_EQ(s.thumbnails.requested, files);
    for (const auto& paper : room.roomView().burns().items)
        EXPECT_EQ(paper.from, box.center());

    // Over a fire that is out: refused.
    model.lit = false;
    s.thumbnails.requested.clear();
    EXPECT_FALSE(drop(fire(box.center())).first);
    spinFor(50);
    EXPECT_TRUE(s.thumbnails.requested.isEmpty());
    room.roomView().burns().items.clear();
}
