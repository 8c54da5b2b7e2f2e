// The real Trash in a throw-away home: where files go, their info entries, name clashes,
// the data folder Qt 6.4 needs, disks without a Trash; and a whole drop into the fire
// with the real Trash and the real pictures.
#include "BurnDoubles.h"

#include "../view/RoomViewRig.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

using namespace burntest;

namespace {

// HOME, XDG_DATA_HOME and XDG_CACHE_HOME in a temporary folder for the test's length; the
// working folder kept.
struct ThrowAwayHome {
    QTemporaryDir dir;
    QString root, home, data, docs;
    std::vector<std::pair<const char*, QByteArray>> saved;
    QString cwd = QDir::currentPath();

    explicit ThrowAwayHome(const QString& dataFolder = {})
    {
        root = QFileInfo(dir.path()).canonicalFilePath();
        home = root + QStringLiteral("/home");
        data = dataFolder.isEmpty() ? home + QStringLiteral("/.local/share") : dataFolder;
        docs = home + QStringLiteral("/Documents");
        QDir().mkpath(docs);
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    }
    ~ThrowAwayHome()
    {
        QDir::setCurrent(cwd);
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString trash() const { return data + QStringLiteral("/Trash"); }
    QStringList trashed() const { return QDir(trash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }
    QString read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString info(const QString& name) const { return read(trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")); }
};

// The info entry's lines.
struct Info {
    QString header, path, date;
};
Info parse(const QString& text)
{
    Info info;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        info.header = lines[0];
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Path=")))
            info.path = line.mid(5);
        if (line.startsWith(QStringLiteral("DeletionDate=")))
            info.date = line.mid(13);
    }
    return info;
}

void expectEntry(const ThrowAwayHome& h, const QString& name, const QString& original)
{
    const Info info = parse(h.info(name));
    EXPECT_EQ(info.header, QStringLiteral("[Trash Info]")) << name.toStdString();
    EXPECT_EQ(info.path.toUtf8(), QUrl::toPercentEncoding(original, "/")) << name.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(info.path.toUtf8()), original) << name.toStdString();
    // Local time, to the second, without a zone.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(form.match(info.date).hasMatch()) << info.date.toStdString();
    const QDateTime when = QDateTime::fromString(info.date, Qt::ISODate);
    EXPECT_TRUE(when.isValid());
    EXPECT_EQ(when.timeSpec(), Qt::LocalTime);
    EXPECT_LE(std::abs(when.secsTo(QDateTime::currentDateTime())), 10);
}

} // namespace

TEST(XdgTrash, FilesGoToTheHomeTrashWithPercentEncodedPathsAndLocalDates)
{
    ThrowAwayHome h;
    XdgTrash trash;
    const QStringList names { QStringLiteral("plain.txt"), QStringLiteral("with space & 100%.txt"),
                              QStringLiteral("ünïcode ✓ #1?.txt") };
    QStringList paths;
    for (const QString& name : names)
        paths << makeFile(h.docs, name);
    const QString folder = h.docs + QStringLiteral("/A folder");
    makeFile(folder, QStringLiteral("inside.txt"));
    paths << folder;

    for (const QString& path : paths) {
        EXPECT_TRUE(trash.hasTrash(path)) << path.toStdString();
        EXPECT_EQ(trash.moveToTrash(path), std::nullopt) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_EQ(h.trashed().size(), 4);
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(QFileInfo::exists(h.trash() + QStringLiteral("/files/") + name)) << name.toStdString();
        expectEntry(h, name, path);
    }
    EXPECT_TRUE(h.info(QStringLiteral("with space & 100%.txt")).contains(QStringLiteral("with%20space%20%26%20100%25.txt")));
    EXPECT_TRUE(h.info(QStringLiteral("ünïcode ✓ #1?.txt")).contains(QStringLiteral("%C3%BCn%C3%AFcode%20%E2%9C%93%20%231%3F.txt")));
    EXPECT_EQ(h.read(h.trash() + QStringLiteral("/files/A folder/inside.txt")), QStringLiteral("velmora test\n"));
}

TEST(XdgTrash, EveryByteOfTheNameComesBackFromTheInfoEntry)
{
    ThrowAwayHome h;
    XdgTrash trash;
    const QStringList names { QStringLiteral("new\nline.txt"), QStringLiteral("carriage\rreturn.txt"),
                              QStringLiteral("tab\there.txt"), QStringLiteral("back\\slash=1.txt"),
                              QStringLiteral("already %0A escaped.txt"),
                              QStringLiteral("[Trash Info]\nPath=elsewhere\nDeletionDate=2000-01-01T00:00:00") };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = makeFile(h.docs, name, name.toUtf8());
        ASSERT_EQ(trash.moveToTrash(path), std::nullopt);

        // Read back as the freedesktop.org Trash format has it: a group line, then one
        // key=value line each for Path and DeletionDate, nothing else.
        QFile file(h.trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QByteArray("[Trash Info]"));
        ASSERT_TRUE(lines[1].startsWith("Path="));
        EXPECT_TRUE(lines[2].startsWith("DeletionDate="));
        EXPECT_EQ(lines[3], QByteArray());
        const QByteArray encoded = lines[1].mid(5);
        for (const char c : encoded)
            EXPECT_TRUE(QByteArrayView("%/-._~").contains(c) || std::isalnum(static_cast<unsigned char>(c))) << c;
        const QString original = QFile::decodeName(QByteArray::fromPercentEncoding(encoded));
        EXPECT_EQ(original, path);

        // Put back from the entry alone, as a file manager would.
        ASSERT_TRUE(QFile::rename(h.trash() + QStringLiteral("/files/") + name, original));
        EXPECT_EQ(h.read(original), name);
    }
}

TEST(XdgTrash, NameClashesGetUniqueNamesAndNothingIsOverwritten)
{
    ThrowAwayHome h;
    XdgTrash trash;
    // Already in the Trash: an entry of the same name, and a file with no info entry.
    makeFile(h.trash() + QStringLiteral("/files"), QStringLiteral("report.txt"), "old report");
    makeFile(h.trash() + QStringLiteral("/info"), QStringLiteral("report.txt.trashinfo"), "[Trash Info]\nPath=/old/report.txt\n");
    makeFile(h.trash() + QStringLiteral("/files"), QStringLiteral("notes.txt"), "stray notes");

    const QString a = makeFile(h.docs + QStringLiteral("/a"), QStringLiteral("report.txt"), "report a");
    const QString b = makeFile(h.docs + QStringLiteral("/b"), QStringLiteral("report.txt"), "report b");
    const QString n = makeFile(h.docs, QStringLiteral("notes.txt"), "new notes");
    for (const QString& path : { a, b, n })
        ASSERT_EQ(trash.moveToTrash(path), std::nullopt) << path.toStdString();

    const QStringList inTrash = h.trashed();
    EXPECT_EQ(inTrash.size(), 5) << inTrash.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(h.read(h.trash() + QStringLiteral("/files/report.txt")), QStringLiteral("old report"));
    EXPECT_EQ(h.read(h.trash() + QStringLiteral("/files/notes.txt")), QStringLiteral("stray notes"));
    EXPECT_TRUE(h.info(QStringLiteral("report.txt")).contains(QStringLiteral("/old/report.txt")));
    // Each new entry: its own name, its content, an info entry of the same name.
    QMap<QString, QString> found;
    for (const QString& name : inTrash) {
        const QString content = h.read(h.trash() + QStringLiteral("/files/") + name);
        const Info info = parse(h.info(name));
        if (content == QStringLiteral("report a") || content == QStringLiteral("report b")
            || content == QStringLiteral("new notes"))
            found[content] = QUrl::fromPercentEncoding(info.path.toUtf8());
    }
    EXPECT_EQ(found.value(QStringLiteral("report a")), a);
    EXPECT_EQ(found.value(QStringLiteral("report b")), b);
    EXPECT_EQ(found.value(QStringLiteral("new notes")), n);
}

TEST(XdgTrash, AMissingDataFolderIsMadeRatherThanTrashingIntoTheWorkingFolder)
{
    QTemporaryDir other;
    const QString fresh = QFileInfo(other.path()).canonicalFilePath() + QStringLiteral("/not/yet/made");
    ThrowAwayHome h(fresh);
    // The data folder on the home folder's disk, not yet there.
    const QString work = h.root + QStringLiteral("/work");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    XdgTrash trash;
    const QString file = makeFile(h.docs, QStringLiteral("draft.txt"));
    ASSERT_TRUE(trash.hasTrash(file));
    EXPECT_FALSE(QFileInfo::exists(fresh));   // asking made nothing
    EXPECT_EQ(trash.moveToTrash(file), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(fresh + QStringLiteral("/Trash/files/draft.txt")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/files")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/info")));
}

TEST(XdgTrash, AFileWhoseTrashWouldBeOnAnotherDiskHasNone)
{
    // The data folder on a memory disk, the file on the home folder's disk: a move would be
    // a copy across disks, which the Trash never does.
    struct stat shm, here;
    QTemporaryDir probe;
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(probe.path()).constData(), &here) != 0
        || shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no memory disk apart from the temporary folder";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/velmora-trash-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    ThrowAwayHome h(elsewhere.path() + QStringLiteral("/data"));
    XdgTrash trash;
    const QString file = makeFile(h.docs, QStringLiteral("stays.txt"));
    EXPECT_FALSE(trash.hasTrash(file));
    EXPECT_TRUE(trash.moveToTrash(file).has_value());
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(XdgTrash, ATrashWhoseInfoFolderCannotBeWrittenRefusesRatherThanHangs)
{
    // Qt 6.4 would try names for ever when it cannot make the info entry.
    ThrowAwayHome h;
    XdgTrash trash;
    QDir().mkpath(h.trash() + QStringLiteral("/files"));
    makeFile(h.trash(), QStringLiteral("info"), "not a folder");
    const QString file = makeFile(h.docs, QStringLiteral("kept.txt"));
    EXPECT_FALSE(trash.hasTrash(file));
    EXPECT_TRUE(trash.moveToTrash(file).has_value());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(h.trashed().isEmpty());
}

TEST(XdgTrash, WhatCannotGoIsRefusedAndStays)
{
    ThrowAwayHome h;
    XdgTrash trash;
    EXPECT_FALSE(trash.hasTrash(h.docs + QStringLiteral("/missing.txt")));
    EXPECT_TRUE(trash.moveToTrash(h.docs + QStringLiteral("/missing.txt")).has_value());
    if (::getuid() != 0) {
        // A disk the user cannot write (the kernel's own) has no Trash.
        EXPECT_FALSE(trash.hasTrash(QStringLiteral("/proc/version")));
    }
    EXPECT_FALSE(QFileInfo::exists(h.trash() + QStringLiteral("/files/missing.txt")));
}

// The acceptance path: three files dropped on the fire go to the real Trash after consent,
// with their real pictures; the program itself, or a link to it, is refused and nothing
// moves.
TEST(BurningIntoTheTrash, ThreeDroppedFilesLandInTheTrashAndTheProgramIsRefused)
{
    ThrowAwayHome h;
    Defaults store;
    FakeAlerts alerts;
    XdgTrash trash;
    FileThumbnailer thumbnails;
    BurnServices services(store, alerts, trash, thumbnails, [] { return Burning::protectedPaths(); });
    roomtest::Rig rig { QStringLiteral("lodge"), QSizeF(960, 540) };
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.view->setBurnServices(&services);

    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    const QString png = h.docs + QStringLiteral("/holiday.png");
    ASSERT_TRUE(picture.save(png));
    const QStringList dropped { png, makeFile(h.docs, QStringLiteral("letter <b>1<b> 100%.txt")),
                                makeFile(h.docs, QStringLiteral("Old Stuff/list.txt")).section(QLatin1Char('/'), 0, -2) };
    rig.view->burn(dropped, QPointF(480, 380));
    ASSERT_TRUE(spinUntil([&] { return rig.view->burns().items.size() == 3; }));
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(store.boolValue(QStringLiteral("burnToTrash")), std::optional<bool>(true));
    // The picture of the photograph is the photograph, made small. (Pictures come in as
    // they are made; each paper keeps its place in the drop.)
    GpuTexturePtr photoTexture;
    for (const auto& paper : rig.view->burns().items) {
        const int index = int(dropped.indexOf(paper.trash.value(0)));
        EXPECT_GE(index, 0);
        EXPECT_FLOAT_EQ(paper.age, -0.55f * float(index));
        if (index == 0)
            photoTexture = paper.tex;
    }
    ASSERT_TRUE(photoTexture);
    EXPECT_EQ(QSize(photoTexture->width(), photoTexture->height()), QSize(256, 192));

    for (int i = 0; i < 20 && !rig.view->burns().items.empty(); ++i)
        rig.view->advance(0.25f);
    ASSERT_TRUE(spinUntil([&] { return h.trashed().size() == 3; })) << h.trashed().join(QLatin1Char(',')).toStdString();
    // The entries are finished once the moves are through.
    QThreadPool::globalInstance()->waitForDone();
    for (const QString& path : dropped) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        expectEntry(h, QFileInfo(path).fileName(), path);
    }
    EXPECT_TRUE(alerts.told.empty());

    // The program, and a link to it.
    const QString executable = Bundle::executablePath();
    const QString link = h.docs + QStringLiteral("/velmora");
    ASSERT_TRUE(QFile::link(executable, link));
    for (const QStringList& own : { QStringList { executable }, QStringList { link } }) {
        alerts.told.clear();
        rig.view->burn(own, QPointF(480, 380));
        ASSERT_TRUE(spinUntil([&] { return !alerts.told.empty(); }));
        spinFor(50);
        EXPECT_EQ(alerts.told.size(), 1u);
        EXPECT_EQ(alerts.told[0].message, QStringLiteral("Velmora won’t burn itself"));
        EXPECT_TRUE(rig.view->burns().items.empty());
    }
    EXPECT_TRUE(QFileInfo::exists(executable));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(h.trashed().size(), 3);
    QThreadPool::globalInstance()->waitForDone();
}
