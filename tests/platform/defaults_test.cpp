/*
 * Drives a JSON settings store through files in temporary folders, and mostly judges it by what a
 * second store opened on the same path reads back. With no application object a set is written at
 * once; the tests that create an EventLoop get batched writes, which go out on sync() or when
 * events are processed. Input that cannot be used is set aside under a .damaged name, and the
 * store goes on with what it could read. Tests of log messages start capturing before the step
 * that logs, because the number of messages matters as much as their text.
 */
#include "platform/Defaults.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Writes the bytes as they are, so a test can compare a .damaged copy with the very text it passed
// in. The local QFile closes as the function returns, so everything is out before a store opens
// the path. A file already there is truncated, which lets a test plant new contents under the same
// name again.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

// An application object, whose event loop sends the store's batched writes.
struct EventLoop {
    // QCoreApplication takes argc by reference and goes on using argc and argv, so all three
    // members stand before app: they are built first and destroyed last.
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app {argc, argv};
};

} // namespace

// The first store lives in a block of its own and is gone before the second one opens, so the
// values compared below have come through the file.
TEST(Defaults, TypedValuesSurviveARestart)
{
    QTemporaryDir dir;
    // Nothing has made the folder sub yet, so the save can succeed only if the store creates it.
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    {
        Defaults store(path);
        store.setBool(QStringLiteral("roomOn"), false);
        // 1.8 has no exact binary form. The exact comparison further down therefore also checks
        // that the number is written with enough digits to give the same double back.
        store.setDouble(QStringLiteral("snowAmount"), 1.8);
        store.setFloat(QStringLiteral("fireVolume"), 0.25f);
        store.setString(QStringLiteral("roomScene"), QStringLiteral("maple"));
        store.setStringMap(QStringLiteral("originalWallpapers"),
                           {{QStringLiteral("screen-0"), QStringLiteral("/home/u/a.png")}});
        EXPECT_TRUE(store.sync());
    }
    Defaults again(path);
    // The getters return optionals, and an empty optional is not equal to false. A lost key fails
    // here just as a stored true would.
    EXPECT_EQ(again.boolValue(QStringLiteral("roomOn")), false);
    EXPECT_EQ(again.doubleValue(QStringLiteral("snowAmount")), 1.8);
    EXPECT_EQ(again.floatValue(QStringLiteral("fireVolume")), 0.25f);
    EXPECT_EQ(again.stringValue(QStringLiteral("roomScene")), QStringLiteral("maple"));
    const auto map = again.stringMap(QStringLiteral("originalWallpapers"));
    // Ends the test on an empty optional, which must not be dereferenced on the next line.
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at(QStringLiteral("screen-0")), QStringLiteral("/home/u/a.png"));
}

// Separates two questions: has() tells whether the key is there, a typed getter whether its value
// is of the asked type. No getter converts, so the text "yes" is no bool and true is no number.
TEST(Defaults, WrongTypeReadsAsAbsentButIsStored)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "d.json",
                                   R"({"snowOn": "yes", "snowAmount": true, "roomScene": 3,
                                       "map": {"a": 1}, "speed": 20})");
    Defaults store(path);
    struct Case { const char* key; bool asBool, asNumber, asString, asMap; };
    // In "map" the member a is a number, so stringMap() gives nothing at all, not an empty map.
    // The 20 in "speed" has no decimal point and still reads as both double and float.
    const Case cases[] = {
        {"snowOn", false, false, true, false},
        {"snowAmount", true, false, false, false},
        {"roomScene", false, true, false, false},
        {"map", false, false, false, false},
        {"speed", false, true, false, false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(store.has(key));
        EXPECT_EQ(store.boolValue(key).has_value(), c.asBool);
        EXPECT_EQ(store.doubleValue(key).has_value(), c.asNumber);
        EXPECT_EQ(store.floatValue(key).has_value(), c.asNumber);
        EXPECT_EQ(store.stringValue(key).has_value(), c.asString);
        EXPECT_EQ(store.stringMap(key).has_value(), c.asMap);
    }
    EXPECT_FALSE(store.has(QStringLiteral("missing")));
}

// The surplus commas make the text invalid JSON, and then even the readable fuel value in front of
// them is not used.
TEST(Defaults, DamagedFileIsKeptAsideAndStoreStartsEmpty)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "defaults.json", "{\"fuel\": 12,,,");
    Defaults store(path);
    EXPECT_FALSE(store.has(QStringLiteral("fuel")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
    // A store that began from a damaged file can still be written. The save goes to the normal
    // path, and the last check shows that it left the kept copy untouched.
    store.setDouble(QStringLiteral("fuel"), 5);
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(Defaults(path).doubleValue(QStringLiteral("fuel")), 5.0);
    QFile damaged(path + QStringLiteral(".damaged"));
    damaged.open(QIODevice::ReadOnly);
    EXPECT_EQ(damaged.readAll(), QByteArray("{\"fuel\": 12,,,"));
}

// A double ends near 1.8e308, and its smallest step above zero is about 4.9e-324, so 1e400 and
// 1e-400 do not fit although JSON's grammar allows them. Such a number is dropped by itself and
// its neighbours stay, unless the file is also broken or holds too many of them.
TEST(Defaults, ANumberOutOfRangeCostsOnlyItsOwnValue)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool damaged;               // the whole file refused, the store empty
        QStringList absent;         // keys dropped
        QStringList logged;         // where the dropped values were, as logged
    };
    // Builds k0 to k64, 65 unusable numbers, which is enough for the whole file to be refused.
    // Each ends in a comma, so the ordinary settings appended after the loop are needed to close
    // the object properly.
    QByteArray many = "{";
    for (int i = 0; i < 65; ++i)
        many += "\"k" + QByteArray::number(i) + "\": 1e400, ";
    many += "\"fuel\": 5, \"snowOn\": false, \"roomScene\": \"maple\"}";
    // For a number inside a map or a list, absent stays empty because the outer key survives. The
    // log then names the inner place: a dot before a map key, as in originalWallpapers.HDMI-1, and
    // a zero-based index in brackets, as in list[1].
    const Case cases[] = {
        {"too large", R"({"speed": 1e400, "fuel": 5, "snowOn": false, "roomScene": "maple"})", false,
         {"speed"}, {"speed"}},
        {"too small", R"({"fuel": 5, "speed": -1e-400, "snowOn": false, "roomScene": "maple"})", false,
         {"speed"}, {"speed"}},
        {"capital E, signed exponent, last key", R"({"fuel": 5, "snowOn": false, "roomScene": "maple", "speed": 2.5E+999 })",
         false, {"speed"}, {"speed"}},
        {"two of them", R"({"speed": 1e400, "fuel": 5, "warmth": 1e-999, "snowOn": false, "roomScene": "maple"})",
         false, {"speed", "warmth"}, {"speed", "warmth"}},
        {"inside a map", R"({"fuel": 5, "snowOn": false, "roomScene": "maple", "originalWallpapers": {"DP-1": "file:///a.png", "HDMI-1": 1e400}})",
         false, {}, {"originalWallpapers.HDMI-1"}},
        {"inside a list", R"({"fuel": 5, "snowOn": false, "roomScene": "maple", "list": [1, 1e400, 2]})", false, {},
         {"list[1]"}},
        {"out of range and broken", R"({"speed": 1e400, "fuel": 5,,, "snowOn": false})", true, {}, {}},
        {"more than a handful", many, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "defaults.json", c.text);
        // Has to exist before the store, since the dropped values are logged while the constructor
        // reads the file.
        LogPipe log;
        Defaults store(path);
        const std::string said = log.text();
        // The file as it was is kept aside in every case.
        QFile aside(path + QStringLiteral(".damaged"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.text);
        // A refused file leaves no values, not even its valid ones, so the checks on survivors
        // below do not apply to these cases.
        if (c.damaged) {
            EXPECT_TRUE(store.values().isEmpty());
            continue;
        }
        EXPECT_EQ(store.doubleValue(QStringLiteral("fuel")), 5.0);
        EXPECT_EQ(store.boolValue(QStringLiteral("snowOn")), false);
        EXPECT_EQ(store.stringValue(QStringLiteral("roomScene")), QStringLiteral("maple"));
        for (const QString& key : c.absent)
            EXPECT_FALSE(store.has(key)) << key.toStdString();
        for (const QString& where : c.logged)
            EXPECT_NE(said.find(where.toStdString()), std::string::npos) << said;
        // Once HDMI-1 is dropped only text is left in the map, so it reads as a string map again,
        // with DP-1 as its one entry.
        if (c.text.contains("originalWallpapers")) {
            const auto map = store.stringMap(QStringLiteral("originalWallpapers"));
            ASSERT_TRUE(map);
            EXPECT_EQ(*map, (Defaults::StringMap{{QStringLiteral("DP-1"), QStringLiteral("file:///a.png")}}));
        }
        if (c.text.contains("list")) {
            // The list closes up: [1, 1e400, 2] becomes [1, 2], with no null left at index 1.
            EXPECT_EQ(store.values().value(QStringLiteral("list")).toArray(), (QJsonArray{1, 2}));
        }
        // Written again without them: the next start reads the file as it is and keeps
        // nothing more aside.
        Defaults next(path);
        // No sync() was called on the first store, which is still alive. Equal values here mean
        // that its constructor had already written the cleaned file.
        EXPECT_EQ(next.values(), store.values());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged-2")));
    }
    // A store that only reads takes the same values and writes nothing.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.json", R"({"speed": 1e400, "fuel": 100})");
    const auto readOnly = Defaults::readOnly(path);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->doubleValue(QStringLiteral("fuel")), 100.0);
    EXPECT_FALSE(readOnly->has(QStringLiteral("speed")));
    // The listing holds the source file alone, so a read-only store drops the number in memory and
    // makes no .damaged copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.json")});
}

// Each turn plants a broken file with its own number in it and starts a store on it, so the
// contents of a kept copy tell which start it came from.
TEST(Defaults, EachDamagedFileIsKeptUnderItsOwnName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // More damaged starts than names: every one is kept until the names run out, then the
    // oldest makes way.
    QStringList kept;
    // Two starts more than there are names, so exactly the copies numbered 0 and 1 have to give
    // way.
    for (int i = 0; i < Defaults::maxDamaged + 2; ++i) {
        writeFile(dir, "defaults.json", "{\"damaged\": " + QByteArray::number(i) + ",,,");
        Defaults store(path);
        EXPECT_FALSE(store.has(QStringLiteral("damaged")));
        QDir folder(dir.path());
        const QStringList names = folder.entryList({QStringLiteral("defaults.json.damaged*")}, QDir::Files);
        EXPECT_EQ(names.size(), std::min(i + 1, Defaults::maxDamaged)) << "start " << i;
        // Distinct times for the oldest rule even on coarse file systems.
        for (const QString& name : names) {
            QFile f(folder.filePath(name));
            // setFileTime() needs an open file, and the text has to be read first to learn the
            // number.
            if (f.open(QIODevice::ReadWrite)) {
                const QByteArray text = f.readAll();
                // For {"damaged": 3,,, the colon is at index 10, so the text from index 12 on is
                // 3,,, and the part before its first comma gives 3.
                const int number = text.mid(text.indexOf(':') + 2).split(',').front().toInt();
                // Puts the copies one second apart in the order of their numbers. These times lie
                // in the past, so the copy that the next start makes is newer than all of them.
                f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + number), QFileDevice::FileModificationTime);
            }
        }
    }
    // The newest ones survive, each as it was.
    QDir folder(dir.path());
    QStringList contents;
    for (const QString& name : folder.entryList({QStringLiteral("defaults.json.damaged*")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        f.open(QIODevice::ReadOnly);
        contents << QString::fromUtf8(f.readAll());
    }
    // The folder lists by name, and names are reused, so the order says nothing about age. Both
    // lists are sorted as text, which puts 10 before 2 in the one as in the other.
    contents.sort();
    QStringList expected;
    for (int i = 2; i < Defaults::maxDamaged + 2; ++i)
        expected << QStringLiteral("{\"damaged\": %1,,,").arg(i);
    expected.sort();
    EXPECT_EQ(contents, expected);
}

TEST(Defaults, AFolderThatCannotBeWrittenIsToldOncePerStreak)
{
    QTemporaryDir dir;
    // A file where the folder should be: no write can succeed, whoever runs the test.
    writeFile(dir, "blocked", "not a folder");
    const QString path = dir.filePath(QStringLiteral("blocked/defaults.json"));
    Defaults store(path);
    // Capturing starts after the store is built, so only messages from the failing saves are
    // counted.
    testing::internal::CaptureStderr();
    // Each turn sets a different value, so there is something to write every time, and every
    // sync() has to report the failure although only the first one is logged.
    for (int i = 0; i < 5; ++i) {
        store.setDouble(QStringLiteral("fuel"), i);
        EXPECT_FALSE(store.sync());
    }
    const std::string failing = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(store.isFailing());
    size_t count = 0;
    // The search goes on one character after each hit, so a repeated message is counted. With no
    // message the count stays 0, and the check for exactly one fails as well.
    for (size_t at = failing.find("cannot write"); at != std::string::npos; at = failing.find("cannot write", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << failing;

    // The folder comes back: the next save writes, says so once, and a new streak is told again.
    QFile::remove(dir.filePath(QStringLiteral("blocked")));
    testing::internal::CaptureStderr();
    store.setDouble(QStringLiteral("fuel"), 9);
    EXPECT_TRUE(store.sync());
    EXPECT_FALSE(store.isFailing());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("written again"), std::string::npos);
    EXPECT_EQ(Defaults(path).doubleValue(QStringLiteral("fuel")), 9.0);
}

// Saves a good state first, so there are old settings to lose: fuel 1800 and snowOn false. The
// failing saves that follow must leave that file whole and keep the newest value waiting in
// memory.
TEST(Defaults, AFullDiskKeepsTheOldSettingsAndSaysSoOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults store(path);
    store.setDouble(QStringLiteral("fuel"), 1800);
    store.setBool(QStringLiteral("snowOn"), false);
    ASSERT_TRUE(store.sync());

    LogPipe log;
    {
        // The block limits how long FullDisk lives. Saves fail while it exists, and the sync()
        // near the end of the test relies on its being gone.
        FullDisk full;
        for (int i = 0; i < 3; ++i) {
            store.setDouble(QStringLiteral("fuel"), i);
            EXPECT_FALSE(store.sync());
        }
    }
    const std::string said = log.text();
    EXPECT_TRUE(store.isFailing());
    // A failed save does not discard the change. It stays pending, so a later sync() can write it
    // without another set.
    EXPECT_TRUE(store.hasPendingWrites());
    size_t count = 0;
    for (size_t at = said.find("cannot write"); at != std::string::npos; at = said.find("cannot write", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << said;

    // A kill now: the next start reads the old settings whole, nothing is kept aside as damaged.
    {
        Defaults next(path);
        EXPECT_EQ(next.doubleValue(QStringLiteral("fuel")), 1800.0);
        EXPECT_EQ(next.boolValue(QStringLiteral("snowOn")), false);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));
    }
    // With room again the pending change is written.
    EXPECT_TRUE(store.sync());
    // The loop set 0, 1 and 2 while nothing could be written, so 2 is the one value still pending
    // and the one that reaches the file.
    EXPECT_EQ(Defaults(path).doubleValue(QStringLiteral("fuel")), 2.0);
}

// Plays two roles. The outer run starts this same test in a child process whose temporary folder
// is a small memory disk, and the child, told the folder by an environment variable, does the
// actual checks.
TEST(Defaults, OnAFullMemoryDiskTheOldSettingsSurvive)
{
    // Inside: a small memory disk of its own, filled to the last byte.
    const QByteArray inside = qgetenv("VELMORA_FULL_DISK_AT");
    if (!inside.isEmpty()) {
        const QString path = QString::fromLocal8Bit(inside) + QStringLiteral("/defaults.json");
        Defaults store(path);
        store.setDouble(QStringLiteral("fuel"), 1800);
        store.setString(QStringLiteral("roomScene"), QStringLiteral("maple"));
        ASSERT_TRUE(store.sync());
        QFile filler(QString::fromLocal8Bit(inside) + QStringLiteral("/filler"));
        // Unbuffered, so each write goes straight to the file system and its result shows whether
        // there was room. A buffer could accept a block that never fits.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Ends on a short write as well as on an error, both of which mean that the disk is full.
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        LogPipe log;
        store.setDouble(QStringLiteral("fuel"), 7);  // without an event loop: written at once
        EXPECT_FALSE(store.sync());
        EXPECT_NE(log.text().find("cannot write"), std::string::npos);
        Defaults next(path);
        EXPECT_EQ(next.doubleValue(QStringLiteral("fuel")), 1800.0);
        EXPECT_EQ(next.stringValue(QStringLiteral("roomScene")), QStringLiteral("maple"));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged")));
        // The child must stop here, or it would go on to start a child of its own.
        return;
    }
    // Outside: the same test run again in a mount namespace with the memory disk mounted.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare";
    QTemporaryDir dir;
    QStringList arguments = {QStringLiteral("--mount")};
    // Mounting needs root's rights. Any other user gets them inside a new user namespace, where
    // the user is mapped to root.
    if (getuid() != 0)
        arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    // With sh -c the first word after the script becomes $0, here the folder to mount on, and the
    // rest becomes "$@", the command to run. The test program's path is resolved before the child
    // starts, because /proc/self/exe would name a different program there.
    arguments << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c")
              << QStringLiteral("mount -t tmpfs -o size=64k none \"$0\" || exit 77; exec \"$@\"") << dir.path()
              << QStringLiteral("env") << QStringLiteral("VELMORA_FULL_DISK_AT=") + dir.path()
              << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
              << QStringLiteral("--gtest_filter=Defaults.OnAFullMemoryDiskTheOldSettingsSurvive");
    QProcess run;
    // Merged, because unshare reports its own errors on standard error and the text is searched
    // for them below.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(unshare, arguments);
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray out = run.readAll();
    // The script exits with 77 when the mount fails, so that is a skip and not a failure. The exit
    // code means something only after a normal exit, hence the first condition.
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 77)
        GTEST_SKIP() << "no memory disk can be mounted here";
    if (run.exitCode() != 0 && out.contains("unshare:"))
        GTEST_SKIP() << "no mount namespace here: " << out.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    // An exit code of 0 alone would also come from a child that skipped the test or matched none.
    // This line shows that one test really ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// JSON has no way to write NaN or infinity. Setting one leaves the key absent, so no later read
// finds a null or a zero in its place.
TEST(Defaults, NonFiniteNumbersAreNotStored)
{
    Defaults store;
    store.setDouble(QStringLiteral("fuel"), std::numeric_limits<double>::quiet_NaN());
    store.setDouble(QStringLiteral("speed"), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(store.has(QStringLiteral("fuel")));
    EXPECT_FALSE(store.has(QStringLiteral("speed")));
}

TEST(Defaults, WritesAreBatchedWhileAnEventLoopRuns)
{
    // Declared first, so it is there before the store is built and outlives it.
    EventLoop loop;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    Defaults store(path);
    for (int i = 0; i < 100; ++i)
        store.setFloat(QStringLiteral("fireVolume"), float(i) / 100);
    // Nothing on disk yet: a slider dragged through a hundred values writes once.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(store.hasPendingWrites());
    QElapsedTimer waited;
    waited.start();
    // Events have to be processed here for the batch to go out. The limit of five seconds turns a
    // write that never comes into a failure instead of a hang.
    while (store.hasPendingWrites() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(store.hasPendingWrites());
    // The last turn has i = 99, and 99 / 100 in float is the same value as 0.99f, so the final
    // position of the slider was the one saved.
    EXPECT_EQ(Defaults(path).floatValue(QStringLiteral("fireVolume")), 0.99f);
}

TEST(Defaults, ReadOnlyStoreNeverWrites)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.json", R"({"fuel": 100})");
    auto store = Defaults::readOnly(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->doubleValue(QStringLiteral("fuel")), 100.0);
    // No store comes back for a missing file, nor for [1,2], which is valid JSON but has an array
    // where the object of keys should be.
    EXPECT_FALSE(Defaults::readOnly(dir.filePath(QStringLiteral("none.json"))));
    EXPECT_FALSE(Defaults::readOnly(writeFile(dir, "bad.json", "[1,2]")));
}

// The file is written for a value that changed, and only then.
TEST(Defaults, TheFileIsWrittenOnlyForAValueThatChanged)
{
    // With an event loop the sets of one step wait together until sync(), which is what lets a
    // change and its reversal cancel out.
    EventLoop loop;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        Defaults first(path);
        first.setDouble(QStringLiteral("fuel"), 1800);
        first.setStringMap(QStringLiteral("originals"), {{QStringLiteral("A"), QStringLiteral("file:///a.png")}});
        ASSERT_TRUE(first.sync());
        // Two sets and one sync() make a single write, since both values were in the same batch.
        EXPECT_EQ(first.writes(), 1);
    }
    // A later launch, as every one starts: the file read, then values set as they are.
    Defaults store(path);
    struct Step {
        const char* name;
        std::function<void()> act;
        int writes;
    };
    // The steps share one store and run in this order, each starting from what the one before
    // left. After "a value changed" the file holds 1700, so the next step goes to 1800 and back to
    // 1700 and expects no write.
    const Step steps[] = {
        {"the same values set again", [&] {
             store.setDouble(QStringLiteral("fuel"), 1800);
             store.setStringMap(QStringLiteral("originals"), {{QStringLiteral("A"), QStringLiteral("file:///a.png")}});
         }, 0},
        {"a key absent removed", [&] { store.remove(QStringLiteral("snowOn")); }, 0},
        {"changed and changed back before the batch went out", [&] {
             store.setDouble(QStringLiteral("fuel"), 1700);
             store.setBool(QStringLiteral("snowOn"), true);
             store.setDouble(QStringLiteral("fuel"), 1800);
             store.remove(QStringLiteral("snowOn"));
         }, 0},
        {"a value changed", [&] { store.setDouble(QStringLiteral("fuel"), 1700); }, 1},
        {"changed, back to what was written", [&] {
             store.setDouble(QStringLiteral("fuel"), 1800);
             store.setDouble(QStringLiteral("fuel"), 1700);
         }, 0},
        {"a key added", [&] { store.setBool(QStringLiteral("snowOn"), true); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = store.writes();
        step.act();
        // sync() also returns true when there was nothing to write, so success is checked apart
        // from the number of writes.
        EXPECT_TRUE(store.sync());
        EXPECT_FALSE(store.hasPendingWrites());
        // writes() counts over the store's whole life, so a step is judged by the difference.
        EXPECT_EQ(store.writes() - before, step.writes);
    }
    // What the last write put there is on disk.
    Defaults again(path);
    EXPECT_EQ(again.doubleValue(QStringLiteral("fuel")), 1700.0);
    EXPECT_EQ(again.boolValue(QStringLiteral("snowOn")), true);
    EXPECT_EQ(again.stringMap(QStringLiteral("originals"))->at(QStringLiteral("A")), QStringLiteral("file:///a.png"));
}
