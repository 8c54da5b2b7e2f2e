// Files dropped on the room's fire: the consent question, the papers, the Trash, the
// refusals and the alerts, with doubles for the alerts, the Trash and the pictures.
#include "BurnDoubles.h"

#include "../view/RoomViewRig.h"

#include <QDirIterator>
#include <QMap>

#include <gtest/gtest.h>

using namespace burntest;

namespace {

class BurningDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.view->setBurnServices(&s.services);
        s.guarded = { exe, QStringLiteral("/") };
    }
    void TearDown() override
    {
        // Moves still running report back to the services of this test.
        QThreadPool::globalInstance()->waitForDone();
        spinFor(20);
    }

    QStringList files(int n, const QString& stem = QStringLiteral("file"))
    {
        QStringList made;
        for (int i = 1; i <= n; ++i)
            made << makeFile(dir.path(), QStringLiteral("%1 %2.txt").arg(stem).arg(i, 2, 10, QLatin1Char('0')));
        return made;
    }
    std::vector<PaperBurns::Item>& papers() { return rig.view->burns().items; }
    bool papersAre(std::size_t n) { return spinUntil([&] { return papers().size() >= n; }) && papers().size() == n; }
    // Advances the view until every paper has landed and burned, then waits for the moves.
    void burnAll(std::size_t moves)
    {
        for (int i = 0; i < 40 && !papers().empty(); ++i)
            rig.view->advance(0.25f);
        EXPECT_TRUE(papers().empty());
        EXPECT_TRUE(spinUntil([&] { return s.trash.movedNow().size() >= moves; }));
        spinFor(30);
    }

    QTemporaryDir dir;
    Services s;
    roomtest::Rig rig { QStringLiteral("lodge"), QSizeF(960, 540) };
    QString exe = makeFile(dir.path(), QStringLiteral("bin/velmora"));
    QPointF at { 480, 380 };
};

} // namespace

TEST_F(BurningDrop, FirstDropAsksOnceThenThreePapersEachMovingItsFileAsItLands)
{
    const QStringList dropped = files(3);
    rig.view->burn(dropped, at);
    // Nothing happens inside the drop itself: the question and the burning follow.
    EXPECT_TRUE(s.alerts.asked.empty());
    EXPECT_TRUE(papers().empty());

    ASSERT_TRUE(papersAre(3));
    ASSERT_EQ(s.alerts.asked.size(), 1u);
    EXPECT_EQ(s.alerts.asked[0].message, QStringLiteral("Use the fireplace as a bin?"));
    EXPECT_EQ(s.alerts.asked[0].informative,
              QStringLiteral("Velmora can move what you throw into the fire to the Trash, so you can tidy up by burning "
                             "things. You can always get them back from the Trash.\n\nOr the fire can burn them just for "
                             "show and leave your files where they are. You can change this later in the menu."));
    EXPECT_EQ(s.alerts.buttons, std::make_pair(QStringLiteral("Move to Trash"), QStringLiteral("Just for Show")));
    EXPECT_EQ(s.store.boolValue(QStringLiteral("burnToTrash")), std::optional<bool>(true));
    EXPECT_EQ(s.thumbnails.sides, (QList<int> { 256, 256, 256 }));

    // In the order dropped, 0.55 s apart, each carrying its own file.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(papers()[std::size_t(i)].age, -0.55f * float(i));
        EXPECT_EQ(papers()[std::size_t(i)].trash, QStringList { dropped[i] });
        EXPECT_EQ(papers()[std::size_t(i)].from, at);
        EXPECT_FALSE(papers()[std::size_t(i)].landed);
    }
    // Nothing moves before its paper lands.
    rig.view->advance(0.33f);
    spinFor(50);
    EXPECT_TRUE(s.trash.movedNow().empty());
    rig.view->advance(0.02f);
    ASSERT_TRUE(spinUntil([&] { return s.trash.movedNow().size() == 1; }));
    EXPECT_EQ(s.trash.movedNow().front(), dropped[0]);

    burnAll(3);
    EXPECT_EQ(sorted(s.trash.movedNow()), sorted(dropped));
    EXPECT_TRUE(s.alerts.told.empty());

    // The next drop is not asked again.
    rig.view->burn(files(1, QStringLiteral("later")), at);
    ASSERT_TRUE(papersAre(1));
    EXPECT_EQ(s.alerts.asked.size(), 1u);
}

TEST_F(BurningDrop, FifteenFilesMakeTwelvePapersTheTwelfthCarryingTheRest)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList dropped = files(15);
    rig.view->burn(dropped, at);
    ASSERT_TRUE(papersAre(12));
    spinFor(30);
    EXPECT_EQ(papers().size(), 12u);
    EXPECT_TRUE(s.alerts.asked.empty());
    // Files beyond the twelfth are not pictured.
    EXPECT_EQ(s.thumbnails.requested, dropped.mid(0, 12));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(papers()[std::size_t(i)].trash, QStringList { dropped[i] }) << i;
    EXPECT_EQ(papers()[11].trash, dropped.mid(11));
    EXPECT_FLOAT_EQ(papers()[11].age, -0.55f * 11);

    burnAll(15);
    EXPECT_EQ(sorted(s.trash.movedNow()), sorted(dropped));
}

TEST_F(BurningDrop, JustForShowStoresFalseAndMovesNothing)
{
    s.alerts.answer = false;
    const QStringList dropped = files(14);
    rig.view->burn(dropped, at);
    ASSERT_TRUE(papersAre(12));
    EXPECT_EQ(s.store.boolValue(QStringLiteral("burnToTrash")), std::optional<bool>(false));
    for (const auto& paper : papers())
        EXPECT_TRUE(paper.trash.isEmpty());
    burnAll(0);
    EXPECT_TRUE(s.trash.movedNow().empty());
    for (const QString& file : dropped)
        EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(BurningDrop, TheProgramAloneIsRefusedWithDocumentsItIsLeftOutSilently)
{
    const QString link = dir.path() + QStringLiteral("/velmora-link");
    ASSERT_TRUE(QFile::link(exe, link));
    for (const QStringList& own : { QStringList { exe }, QStringList { link }, QStringList { exe, link, exe } }) {
        s.alerts.told.clear();
        rig.view->burn(own, at);
        ASSERT_TRUE(spinUntil([&] { return !s.alerts.told.empty(); }));
        spinFor(30);
        ASSERT_EQ(s.alerts.told.size(), 1u);
        EXPECT_EQ(s.alerts.told[0].message, QStringLiteral("Velmora won’t burn itself"));
        EXPECT_EQ(s.alerts.told[0].informative, QStringLiteral("It’s keeping you warm."));
        EXPECT_TRUE(s.alerts.asked.empty());
        EXPECT_TRUE(s.thumbnails.requested.isEmpty());
    }

    s.alerts.told.clear();
    const QStringList docs = files(2);
    rig.view->burn({ docs[0], exe, docs[1], link }, at);
    ASSERT_TRUE(papersAre(2));
    EXPECT_TRUE(s.alerts.told.empty());
    EXPECT_EQ(s.thumbnails.requested, docs);
    burnAll(2);
    EXPECT_EQ(sorted(s.trash.movedNow()), sorted(docs));
    EXPECT_TRUE(QFileInfo::exists(exe));
}

TEST_F(BurningDrop, TheSameFileDroppedTwiceBurnsOnce)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList dropped = files(2);
    const QString again = dir.path() + QStringLiteral("/bin/../") + QFileInfo(dropped[0]).fileName();
    rig.view->burn({ dropped[0], dropped[1], again, dropped[0] }, at);
    ASSERT_TRUE(papersAre(2));
    burnAll(2);
    EXPECT_EQ(sorted(s.trash.movedNow()), sorted(dropped));
}

TEST_F(BurningDrop, FilesOnADiskWithoutATrashStayAndTheUserIsTold)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    QStringList dropped = files(5);
    dropped[1] = makeFile(dir.path(), QStringLiteral("<b>Bold<b> & “quoted”.txt"));
    s.trash.noTrash = { dropped[1] };
    rig.view->burn(dropped, at);
    ASSERT_TRUE(papersAre(4));
    ASSERT_TRUE(spinUntil([&] { return !s.alerts.told.empty(); }));
    EXPECT_EQ(s.alerts.told[0].message, QStringLiteral("“<b>Bold<b> & “quoted”.txt” stays where it is"));
    EXPECT_EQ(s.alerts.told[0].informative,
              QStringLiteral("It’s on a disk without a Trash, so it can’t be put back once it’s gone, and Velmora never "
                             "deletes anything for good."));
    burnAll(4);
    EXPECT_EQ(sorted(s.trash.movedNow()), sorted(QStringList { dropped[0], dropped[2], dropped[3], dropped[4] }));
    EXPECT_TRUE(QFileInfo::exists(dropped[1]));

    // Three of them: counted. The others still burn.
    s.alerts.told.clear();
    s.trash.moved.clear();
    const QStringList more = files(5, QStringLiteral("more"));
    s.trash.noTrash = { more[0], more[2], more[4] };
    rig.view->burn(more, at);
    ASSERT_TRUE(papersAre(2));
    ASSERT_TRUE(spinUntil([&] { return !s.alerts.told.empty(); }));
    EXPECT_EQ(s.alerts.told[0].message, QStringLiteral("3 items stay where they are"));
    EXPECT_EQ(papers()[0].trash, QStringList { more[1] });
    EXPECT_EQ(papers()[1].trash, QStringList { more[3] });

    // Just for show, nobody asks where the files are.
    s.alerts.told.clear();
    s.store.setBool(QStringLiteral("burnToTrash"), false);
    papers().clear();
    rig.view->burn(more, at);
    ASSERT_TRUE(papersAre(5));
    EXPECT_TRUE(s.alerts.told.empty());
}

TEST_F(BurningDrop, AFileWithoutAPictureGoesToTheTrashAtOnceWithoutAPaper)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList dropped = files(3);
    s.thumbnails.none = { dropped[1] };
    rig.view->burn(dropped, at);
    ASSERT_TRUE(spinUntil([&] { return s.trash.movedNow().size() == 1; }));
    EXPECT_EQ(s.trash.movedNow().front(), dropped[1]);
    ASSERT_TRUE(papersAre(2));
    EXPECT_FLOAT_EQ(papers()[1].age, -1.1f);   // its place in the drop is kept
    burnAll(3);

    // Just for show: nothing happens to it.
    s.store.setBool(QStringLiteral("burnToTrash"), false);
    s.trash.moved.clear();
    rig.view->burn(dropped.mid(0, 2), at);
    ASSERT_TRUE(papersAre(1));
    burnAll(0);
    EXPECT_TRUE(s.trash.movedNow().empty());
}

TEST_F(BurningDrop, AFailedMoveIsToldAndNothingIsRetried)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList dropped = files(2);
    s.trash.failing = { dropped[0] };
    rig.view->burn(dropped, at);
    ASSERT_TRUE(papersAre(2));
    burnAll(1);
    ASSERT_EQ(s.alerts.told.size(), 1u);
    EXPECT_EQ(s.alerts.told[0].message, QStringLiteral("Couldn’t move that to the Trash"));
    EXPECT_EQ(s.alerts.told[0].informative, QStringLiteral("Permission denied"));
    EXPECT_EQ(s.trash.movedNow(), std::vector<QString> { dropped[1] });
}

TEST_F(BurningDrop, OneQuestionIsOpenHoweverManyDropsArrive)
{
    const QStringList first = files(2, QStringLiteral("first"));
    const QStringList second = files(3, QStringLiteral("second"));
    const QStringList third = files(1, QStringLiteral("third"));
    int drops = 0;
    s.alerts.whileOpen = [&] {
        // While the question is open the event loop runs, and more drops come in.
        if (drops++ == 0) {
            rig.view->burn(second, at);
            rig.view->burn(third, at);
        }
        spinFor(80);
        EXPECT_TRUE(papers().empty());
        EXPECT_TRUE(s.thumbnails.requested.isEmpty());
    };
    rig.view->burn(first, at);
    ASSERT_TRUE(papersAre(6));
    EXPECT_EQ(s.alerts.asked.size(), 1u);
    EXPECT_FALSE(s.alerts.overlapped);
    EXPECT_EQ(s.thumbnails.requested, first + second + third);
    EXPECT_EQ(s.store.boolValue(QStringLiteral("burnToTrash")), std::optional<bool>(true));
    burnAll(6);
}

TEST_F(BurningDrop, ARoomSwitchedOffWhileAskingStoresTheAnswerAndBurnsNothing)
{
    s.alerts.answer = false;
    s.alerts.whileOpen = [&] { rig.view.reset(); };
    rig.view->burn(files(2), at);
    ASSERT_TRUE(spinUntil([&] { return !s.alerts.asked.empty(); }));
    spinFor(80);
    EXPECT_EQ(s.store.boolValue(QStringLiteral("burnToTrash")), std::optional<bool>(false));
    EXPECT_TRUE(s.thumbnails.requested.isEmpty());
    EXPECT_TRUE(s.trash.movedNow().empty());
}

TEST_F(BurningDrop, ARoomSwitchedOffBeforeThePicturesArriveMovesNothing)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList dropped = files(3);
    s.thumbnails.none << dropped[2];   // would otherwise be moved at once
    s.thumbnails.hold = true;
    rig.view->burn(dropped, at);
    ASSERT_TRUE(spinUntil([&] { return s.thumbnails.requested.size() == 3; }));
    rig.view.reset();
    s.thumbnails.release();
    spinFor(80);
    EXPECT_TRUE(s.trash.movedNow().empty());
}

TEST_F(BurningDrop, PapersInFlightWhenTheRoomGoesMoveNothing)
{
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    rig.view->burn(files(3), at);
    ASSERT_TRUE(papersAre(3));
    rig.view->advance(0.4f);   // the first has landed
    ASSERT_TRUE(spinUntil([&] { return s.trash.movedNow().size() == 1; }));
    rig.view.reset();
    spinFor(80);
    EXPECT_EQ(s.trash.movedNow().size(), 1u);
}

namespace {

// Every entry under a folder with its bytes, for before-and-after comparisons.
QMap<QString, QByteArray> listing(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        out.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return out;
}

} // namespace

TEST_F(BurningDrop, AFileDraggedFromTheTrashIsRefusedAndTheTrashStaysAsItWas)
{
    // A real freedesktop Trash in a data folder of the test's own.
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    XdgTrash bin;
    const QString doc = makeFile(dir.path(), QStringLiteral("letter.txt"));
    ASSERT_EQ(bin.moveToTrash(doc), std::nullopt);
    const QString trash = data.path() + QStringLiteral("/Trash");
    const QString trashed = trash + QStringLiteral("/files/letter.txt");
    ASSERT_TRUE(QFileInfo::exists(trashed));
    const QMap<QString, QByteArray> before = listing(trash);

    BurnServices real(s.store, s.alerts, bin, s.thumbnails, [this] { return s.guarded; });
    rig.view->setBurnServices(&real);
    s.store.setBool(QStringLiteral("burnToTrash"), true);
    const QStringList others = files(1);
    for (const QStringList& dropped : {QStringList{trashed}, QStringList{trash}, QStringList{trashed, others[0]}}) {
        s.alerts.told.clear();
        rig.view->burn(dropped, at);
        ASSERT_TRUE(spinUntil([&] { return !s.alerts.told.empty(); }));
        spinFor(30);
        ASSERT_EQ(s.alerts.told.size(), 1u);
        EXPECT_TRUE(s.alerts.told[0].message.endsWith(QStringLiteral(" in the Trash already")))
            << s.alerts.told[0].message.toStdString();
        EXPECT_EQ(s.alerts.told[0].informative, Burning::inTrashInformative);
        EXPECT_FALSE(s.thumbnails.requested.contains(trashed));
    }
    // The document dropped with it burns; nothing of the Trash's own goes back into it.
    ASSERT_TRUE(papersAre(1));
    EXPECT_EQ(s.thumbnails.requested, others);
    papers().clear();
    QThreadPool::globalInstance()->waitForDone();
    spinFor(30);
    EXPECT_EQ(listing(trash), before);
    rig.view->setBurnServices(&s.services);
    if (hadData)
        qputenv("XDG_DATA_HOME", oldData);
    else
        qunsetenv("XDG_DATA_HOME");
}
