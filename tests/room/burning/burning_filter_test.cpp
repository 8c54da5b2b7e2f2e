// Which dropped paths may burn: the program's own files and folders, the home folder and
// "/" never burn, however they are reached; equal files burn once.
#include "BurnDoubles.h"

#include "platform/Bundle.h"
#include "platform/XdgFolders.h"
#include "platform/desktoppicture/DesktopPicture.h"
#include "room/Burning.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace burntest;

namespace {

// A small world: an installed program, its data, a home folder with the desktop-picture
// copies, documents, and links to all of them.
struct World {
    QTemporaryDir dir;
    QString root, exe, bin, data, home, wallpapers, doc, other;
    QStringList guarded;

    World()
    {
        root = QFileInfo(dir.path()).canonicalFilePath();
        exe = makeFile(root, QStringLiteral("app/bin/velmora"));
        bin = root + QStringLiteral("/app/bin");
        data = root + QStringLiteral("/app/share/velmora");
        makeFile(data, QStringLiteral("Rooms/lodge/day.jpg"));
        home = root + QStringLiteral("/home");
        wallpapers = home + QStringLiteral("/.local/share/Velmora/Wallpapers");
        makeFile(wallpapers, QStringLiteral("lodge-lit.jpg"));
        doc = makeFile(home, QStringLiteral("doc.txt"));
        other = makeFile(home, QStringLiteral("Pictures/other.png"));
        link(exe, QStringLiteral("home/exe-link"));
        link(QStringLiteral("exe-link"), QStringLiteral("home/exe-link-link"));
        link(bin, QStringLiteral("home/bin-link"));
        link(home, QStringLiteral("home/Desktop/home-link"));
        link(QStringLiteral("/"), QStringLiteral("home/root-link"));
        link(doc, QStringLiteral("home/doc-link"));
        link(QStringLiteral("/nowhere/at/all"), QStringLiteral("home/dangling"));
        guarded = { exe, bin, data, wallpapers, home, QStringLiteral("/") };
    }
    void link(const QString& target, const QString& name) const
    {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + name).absolutePath());
        QFile::link(target, root + QLatin1Char('/') + name);
    }
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
};

struct Case {
    const char* name;
    std::vector<QString> dropped;   // relative to the world's root, or absolute
    std::vector<QString> burns;     // relative to the world's root
    bool refused;
};

} // namespace

TEST(BurningFilter, RefusesWhatIsContainsOrLinksToTheProgramHomeOrRoot)
{
    World w;
    ASSERT_TRUE(w.dir.isValid());
    const std::vector<Case> cases {
        { "the executable", { "app/bin/velmora" }, {}, true },
        { "a link to the executable", { "home/exe-link" }, {}, true },
        { "a link to a link to the executable", { "home/exe-link-link" }, {}, true },
        { "the executable reached through a linked folder", { "home/bin-link/velmora" }, {}, true },
        { "the executable with dots in its path", { "app/share/../bin/./velmora" }, {}, true },
        { "the install folder", { "app/bin" }, {}, true },
        { "a link to the install folder", { "home/bin-link" }, {}, true },
        { "a folder holding the program", { "app" }, {}, true },
        { "the data folder", { "app/share/velmora" }, {}, true },
        { "a folder holding the data folder", { "app/share" }, {}, true },
        { "the desktop-picture copies", { "home/.local/share/Velmora/Wallpapers" }, {}, true },
        { "a folder holding them", { "home/.local" }, {}, true },
        { "the home folder", { "home" }, {}, true },
        { "a link to the home folder", { "home/Desktop/home-link" }, {}, true },
        { "the root", { "/" }, {}, true },
        { "a link to the root", { "home/root-link" }, {}, true },
        { "the temporary folder holding it all", { "" }, {}, true },
        { "a document", { "home/doc.txt" }, { "home/doc.txt" }, false },
        { "documents with the executable", { "home/doc.txt", "app/bin/velmora", "home/Pictures/other.png" },
          { "home/doc.txt", "home/Pictures/other.png" }, true },
        { "a folder of documents", { "home/Pictures" }, { "home/Pictures" }, false },
        { "the same file three ways", { "home/doc.txt", "home/Pictures/../doc.txt", "home/doc-link" },
          { "home/doc.txt" }, false },
        { "the link first: the first of equal files is kept", { "home/doc-link", "home/doc.txt" },
          { "home/doc-link" }, false },
        { "a link to nothing", { "home/dangling" }, {}, false },
        { "a file gone meanwhile", { "home/gone.txt" }, {}, false },
        { "nothing", {}, {}, false },
    };
    for (const Case& c : cases) {
        QStringList dropped;
        for (const QString& d : c.dropped)
            dropped << (d.startsWith(QLatin1Char('/')) ? d : w.at(d));
        QStringList expected;
        for (const QString& b : c.burns)
            expected << w.at(b);
        const Burning::Filtered got = Burning::filter(dropped, w.guarded);
        EXPECT_EQ(got.files, expected) << c.name;
        EXPECT_EQ(got.refused, c.refused) << c.name;
    }
}

TEST(BurningFilter, GuardedPathsAreComparedThroughTheirLinks)
{
    // The program reached through a link (a prefix linked elsewhere) is still the program.
    World w;
    w.link(w.at(QStringLiteral("app")), QStringLiteral("opt-link"));
    const QStringList guarded { w.at(QStringLiteral("opt-link/bin/velmora")) };
    EXPECT_TRUE(Burning::filter({ w.exe }, guarded).refused);
    EXPECT_TRUE(Burning::filter({ w.at(QStringLiteral("app")) }, guarded).refused);
    EXPECT_FALSE(Burning::filter({ w.doc }, guarded).refused);
}

TEST(BurningFilter, TheProgramsOwnPathsAreProtected)
{
    const QStringList guarded = Burning::protectedPaths();
    const QString executable = Bundle::executablePath();
    ASSERT_FALSE(executable.isEmpty());
    EXPECT_TRUE(guarded.contains(executable));
    EXPECT_TRUE(guarded.contains(QFileInfo(executable).absolutePath()));
    EXPECT_TRUE(guarded.contains(QDir::homePath()));
    EXPECT_TRUE(guarded.contains(QStringLiteral("/")));
    const auto data = XdgFolders::dataHome();
    ASSERT_TRUE(data);
    EXPECT_TRUE(guarded.contains(*data + QStringLiteral("/Velmora/Wallpapers")));
    EXPECT_TRUE(guarded.contains(*data + QStringLiteral("/Velmora/Originals")));

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/velmora-link");
    ASSERT_TRUE(QFile::link(executable, link));
    const QString doc = makeFile(dir.path(), QStringLiteral("note.txt"));
    for (const QStringList& dropped : { QStringList { executable }, QStringList { link },
                                        QStringList { QFileInfo(executable).absolutePath() }, QStringList { QDir::homePath() } }) {
        const auto got = Burning::filter(dropped, guarded);
        EXPECT_TRUE(got.files.isEmpty()) << dropped.front().toStdString();
        EXPECT_TRUE(got.refused) << dropped.front().toStdString();
    }
    EXPECT_EQ(Burning::filter({ doc, link }, guarded).files, QStringList { doc });
}

TEST(BurningTexts, NoTrashMessageNamesOneFileOrCountsMany)
{
    EXPECT_EQ(Burning::noTrashMessage({ QStringLiteral("/media/usb/Report <b>final<b> &amp;.pdf") }),
              QStringLiteral("“Report <b>final<b> &amp;.pdf” stays where it is"));
    EXPECT_EQ(Burning::noTrashMessage({ QStringLiteral("/a/x"), QStringLiteral("/a/y"), QStringLiteral("/a/z") }),
              QStringLiteral("3 items stay where they are"));
    EXPECT_EQ(Burning::noTrashMessage({ QStringLiteral("/a/x"), QStringLiteral("/a/y") }),
              QStringLiteral("2 items stay where they are"));
}

namespace {

// Sets an environment variable for one scope.
struct ScopedEnv {
    ScopedEnv(const char* name, const QString& value) : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char* name;
    bool had;
    QByteArray old;
};

} // namespace

TEST(BurningFilter, WhatLiesInATrashIsRefusedAndNamedAsSuch)
{
    World w;
    ScopedEnv data("XDG_DATA_HOME", w.at(QStringLiteral("home/.local/share")));
    const QString homeTrashed = makeFile(w.home, QStringLiteral(".local/share/Trash/files/letter.txt"));
    const QString diskTrashed = makeFile(w.root, QStringLiteral("media/usb/.Trash-1000/files/photo.jpg"));
    const QString adminTrashed = makeFile(w.root, QStringLiteral("media/usb/.Trash/1000/files/song.ogg"));
    const QString notATrash = makeFile(w.root, QStringLiteral("media/usb/.Trash-notes/plan.txt"));
    w.link(homeTrashed, QStringLiteral("home/trashed-link"));
    struct TrashCase {
        const char* name;
        QString dropped;
        bool refused;
    } cases[] = {
        {"the home Trash's file", homeTrashed, true},
        {"the home Trash's info entry", makeFile(w.home, QStringLiteral(".local/share/Trash/info/letter.txt.trashinfo")), true},
        {"the home Trash itself", w.at(QStringLiteral("home/.local/share/Trash")), true},
        {"a disk's .Trash-<uid>", diskTrashed, true},
        {"a disk's .Trash/<uid>", adminTrashed, true},
        {"a link into the Trash", w.at(QStringLiteral("home/trashed-link")), true},
        {"a folder merely named like one", notATrash, false},
        {"a document", w.doc, false},
    };
    for (const TrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Burning::inTrash(c.dropped), c.refused);
        const Burning::Filtered got = Burning::filter({c.dropped}, {});
        EXPECT_EQ(got.refused, c.refused);
        EXPECT_EQ(got.refusal, c.refused ? Burning::Refusal::trash : Burning::Refusal::none);
        EXPECT_EQ(got.files.isEmpty(), c.refused);
    }
    // With other files the Trash's stay out and are listed for the alert.
    const Burning::Filtered mixed = Burning::filter({w.doc, homeTrashed, diskTrashed}, {});
    EXPECT_EQ(mixed.files, QStringList{w.doc});
    EXPECT_EQ(mixed.inTrash, (QStringList{homeTrashed, diskTrashed}));
}

TEST(BurningFilter, ARefusalNamesWhatWasDropped)
{
    World w;
    ScopedEnv home("HOME", w.home);
    const struct {
        const char* name;
        QString dropped;
        Burning::Refusal why;
        QString message;
    } cases[] = {
        {"the home folder", w.home, Burning::Refusal::home, QStringLiteral("Velmora won’t burn your home folder")},
        {"a link to the home folder", w.at(QStringLiteral("home/Desktop/home-link")), Burning::Refusal::home,
         QStringLiteral("Velmora won’t burn your home folder")},
        {"the root", QStringLiteral("/"), Burning::Refusal::root, QStringLiteral("Velmora won’t burn the whole computer")},
        {"the program", w.exe, Burning::Refusal::own, QStringLiteral("Velmora won’t burn itself")},
        {"the picture copies", w.wallpapers, Burning::Refusal::own, QStringLiteral("Velmora won’t burn itself")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Burning::Filtered got = Burning::filter({c.dropped}, w.guarded);
        EXPECT_TRUE(got.files.isEmpty());
        EXPECT_EQ(got.refusal, c.why);
        EXPECT_EQ(Burning::refusalAlert(got).first, c.message);
        EXPECT_FALSE(Burning::refusalAlert(got).second.isEmpty());
    }
    EXPECT_EQ(Burning::inTrashMessage({QStringLiteral("/t/files/a.txt")}), QStringLiteral("“a.txt” is in the Trash already"));
    EXPECT_EQ(Burning::inTrashMessage({QStringLiteral("/t/a"), QStringLiteral("/t/b")}),
              QStringLiteral("2 items are in the Trash already"));
}
