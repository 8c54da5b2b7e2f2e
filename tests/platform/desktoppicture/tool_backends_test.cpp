#include "platform/desktoppicture/GSettingsDesktopPicture.h"
#include "platform/desktoppicture/XfconfDesktopPicture.h"

#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers tool runs from a script and records them.
class ScriptedRunner final : public ToolRunner {
public:
    Result run(const QString& program, const QStringList& arguments) override
    {
        calls.push_back(QStringList{program} + arguments);
        return answer ? answer(arguments) : ok("");
    }
    bool exists(const QString&) override { return present; }

    static Result ok(const QByteArray& output) { return {true, 0, output}; }
    static Result fails() { return {true, 1, {}}; }

    std::vector<QStringList> calls;
    std::function<Result(const QStringList&)> answer;
    bool present = true;
};

const QString gsettings = QStringLiteral("gsettings");
const QString xfconf = QStringLiteral("xfconf-query");
const DesktopScreen hdmi{QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080)};

ToolRunner::Result gnomeAnswers(const QStringList& a, const QByteArray& keys, const QByteArray& scheme,
                                const QByteArray& light, const QByteArray& dark)
{
    if (a.value(0) == QStringLiteral("list-keys"))
        return ScriptedRunner::ok(keys);
    if (a.value(0) == QStringLiteral("get") && a.value(2) == QStringLiteral("color-scheme"))
        return ScriptedRunner::ok(scheme);
    if (a.value(0) == QStringLiteral("get") && a.value(2) == QStringLiteral("picture-uri"))
        return ScriptedRunner::ok(light);
    if (a.value(0) == QStringLiteral("get") && a.value(2) == QStringLiteral("picture-uri-dark"))
        return ScriptedRunner::ok(dark);
    return ScriptedRunner::ok("");
}

} // namespace

TEST(GSettingsPicture, NeedsTheToolAndTheDesktopsSchema)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->present = false;
    EXPECT_FALSE(GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner));
    runner->present = true;
    runner->answer = [](const QStringList&) { return ScriptedRunner::fails(); }; // no such schema
    EXPECT_FALSE(GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::cinnamon, runner));
    runner->answer = [](const QStringList&) { return ScriptedRunner::ok("picture-options\nprimary-color\n"); };
    EXPECT_FALSE(GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner));
    EXPECT_EQ(runner->calls.back(), (QStringList{gsettings, QStringLiteral("list-keys"), QStringLiteral("org.gnome.desktop.background")}));
}

TEST(GSettingsPicture, GnomeGetsAQuotedUriForBothStylesAndZoom)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QStringList& a) {
        return gnomeAnswers(a, "picture-uri\npicture-uri-dark\npicture-options\n", "", "", "");
    };
    auto picture = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner);
    ASSERT_TRUE(picture);
    runner->calls.clear();

    ASSERT_TRUE(picture->setPictures({{hdmi, QStringLiteral("/home/u/it's here.jpg"), PictureScaling::fill}}));

    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString value = QStringLiteral("'file:///home/u/it\\'s%20here.jpg'");
    EXPECT_EQ(runner->calls, (std::vector<QStringList>{
                                 {gsettings, QStringLiteral("set"), schema, QStringLiteral("picture-options"), QStringLiteral("'zoom'")},
                                 {gsettings, QStringLiteral("set"), schema, QStringLiteral("picture-uri"), value},
                                 {gsettings, QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), value},
                             }));

    runner->calls.clear();
    picture->setPictures({{hdmi, QStringLiteral("/p.png"), PictureScaling::standard}});
    EXPECT_EQ(runner->calls.front(), (QStringList{gsettings, QStringLiteral("reset"), schema, QStringLiteral("picture-options")}));
}

TEST(GSettingsPicture, ReadsThePictureOfTheStyleInUse)
{
    auto runner = std::make_shared<ScriptedRunner>();
    QByteArray scheme = "'default'";
    runner->answer = [&](const QStringList& a) {
        return gnomeAnswers(a, "picture-uri\npicture-uri-dark\n", scheme, "'file:///home/u/a%20b.jpg'\n",
                            "'file:///home/u/night.png'\n");
    };
    auto picture = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->picture(hdmi), QStringLiteral("/home/u/a b.jpg"));
    scheme = "'prefer-dark'";
    EXPECT_EQ(picture->picture(hdmi), QStringLiteral("/home/u/night.png"));

    runner->answer = [&](const QStringList& a) {
        return gnomeAnswers(a, "picture-uri\n", "", "'https://example.com/x.jpg'", "");
    };
    auto remote = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner);
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->picture(hdmi));
}

TEST(GSettingsPicture, MateKeepsAPlainPath)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QStringList& a) {
        if (a.value(0) == QStringLiteral("list-keys"))
            return ScriptedRunner::ok("picture-filename\npicture-options\n");
        return ScriptedRunner::ok("'/usr/share/backgrounds/mate/desktop/Stripes.png'\n");
    };
    auto picture = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::mate, runner);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->picture(hdmi), QStringLiteral("/usr/share/backgrounds/mate/desktop/Stripes.png"));
    runner->calls.clear();
    picture->setPictures({{hdmi, QStringLiteral("/a/b c.jpg")}});
    EXPECT_EQ(runner->calls.back(), (QStringList{gsettings, QStringLiteral("set"), QStringLiteral("org.mate.background"),
                                                 QStringLiteral("picture-filename"), QStringLiteral("'/a/b c.jpg'")}));
}

TEST(GSettingsPicture, QuotingRoundTrips)
{
    for (const QString& text : {QStringLiteral(""), QStringLiteral("plain"), QStringLiteral("it's"),
                                QStringLiteral("back\\slash"), QStringLiteral("line\nbreak\ttab"),
                                QStringLiteral("\"double\""), QStringLiteral("caf\u00e9 \u2603")}) {
        EXPECT_EQ(GSettingsDesktopPicture::unquote(GSettingsDesktopPicture::quote(text)), text) << text.toStdString();
    }
    EXPECT_EQ(GSettingsDesktopPicture::unquote(QStringLiteral("\"it's\"")), QStringLiteral("it's"));
    EXPECT_EQ(GSettingsDesktopPicture::unquote(QStringLiteral("'caf\\u00e9'")), QStringLiteral("caf\u00e9"));
    EXPECT_FALSE(GSettingsDesktopPicture::unquote(QStringLiteral("@as []")));
    EXPECT_FALSE(GSettingsDesktopPicture::unquote(QStringLiteral("'open")));
    EXPECT_FALSE(GSettingsDesktopPicture::unquote(QStringLiteral("'ends in \\'")));
}

// The real tool against a settings file of the test's own, when GNOME's schema is installed.
TEST(GSettingsPicture, RealToolKeepsAnAwkwardFileName)
{
    if (QStandardPaths::findExecutable(gsettings).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    QTemporaryDir tmp;
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", tmp.path().toLocal8Bit());
    auto picture = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, std::make_shared<ProcessToolRunner>());
    if (!picture)
        GTEST_SKIP() << "GNOME's desktop schema is not installed";
    const QString file = tmp.filePath(QStringLiteral("it's a \"room\" $(true); 100%.jpg"));
    ASSERT_TRUE(picture->setPictures({{hdmi, file}}));
    EXPECT_EQ(picture->picture(hdmi), file);
    ProcessToolRunner tool;
    EXPECT_EQ(tool.run(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"),
                                   QStringLiteral("picture-options")})
                  .output.trimmed(),
              QByteArray("'zoom'"));
}

namespace {

const QByteArray xfceProperties = "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\n"
                                  "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                                  "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n"
                                  "/backdrop/screen0/monitorHDMI-10/workspace0/last-image\n"
                                  "/backdrop/screen0/monitoreDP-1/workspace0/last-image\n";

} // namespace

TEST(XfconfPicture, ReadsTheMonitorsFirstWorkspace)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QStringList& a) {
        if (a.contains(QStringLiteral("-l")))
            return ScriptedRunner::ok(xfceProperties);
        if (a.value(3) == QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image"))
            return ScriptedRunner::ok("/home/u/hills.jpg\n");
        return ScriptedRunner::ok("/home/u/wrong.jpg\n");
    };
    auto picture = XfconfDesktopPicture::make(runner);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->picture(hdmi), QStringLiteral("/home/u/hills.jpg"));
    EXPECT_FALSE(picture->picture(DesktopScreen{QStringLiteral("DP-3"), QRect()}));
}

TEST(XfconfPicture, SetsEveryWorkspaceOfTheMonitorZoomed)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QStringList& a) {
        return a.contains(QStringLiteral("-l")) ? ScriptedRunner::ok(xfceProperties) : ScriptedRunner::ok("");
    };
    auto picture = XfconfDesktopPicture::make(runner);
    ASSERT_TRUE(picture);
    runner->calls.clear();

    ASSERT_TRUE(picture->setPictures({{hdmi, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")}}));

    const QString c = QStringLiteral("-c"), channel = QStringLiteral("xfce4-desktop");
    const auto style = [&](int ws) {
        return QStringList{xfconf, c, channel, QStringLiteral("-p"),
                           QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace%1/image-style").arg(ws),
                           QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("int"), QStringLiteral("-s"), QStringLiteral("5")};
    };
    const auto image = [&](int ws) {
        return QStringList{xfconf, c, channel, QStringLiteral("-p"),
                           QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace%1/last-image").arg(ws),
                           QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"), QStringLiteral("-s"),
                           QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")};
    };
    const QStringList list{xfconf, c, channel, QStringLiteral("-l")};
    EXPECT_EQ(runner->calls, (std::vector<QStringList>{list, style(0), image(0), style(1), image(1)}));
}

TEST(XfconfPicture, AMonitorWithoutPropertiesGetsItsFirstWorkspace)
{
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [](const QStringList& a) {
        return a.contains(QStringLiteral("-l")) ? ScriptedRunner::ok(xfceProperties) : ScriptedRunner::ok("");
    };
    auto picture = XfconfDesktopPicture::make(runner);
    ASSERT_TRUE(picture);
    runner->calls.clear();
    picture->setPictures({{DesktopScreen{QStringLiteral("DP-2"), QRect()}, QStringLiteral("/p.jpg"), PictureScaling::standard}});
    ASSERT_EQ(runner->calls.size(), 3u);
    EXPECT_EQ(runner->calls[1], (QStringList{xfconf, QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                                             QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/image-style"),
                                             QStringLiteral("-r")}));
    EXPECT_EQ(runner->calls[2].value(4), QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image"));

    runner->calls.clear();
    EXPECT_FALSE(picture->setPictures({{DesktopScreen{QStringLiteral("a/../b c"), QRect()}, QStringLiteral("/p.jpg")}}));
    EXPECT_TRUE(runner->calls.empty());
}

// ---------------------------------------------------------------- the desktop kept whole

namespace {

// xfconf-query over a map of properties: -l, -p (read), -p -n -t -s (write), -p -r (remove).
class XfconfStore final : public ToolRunner {
public:
    Result run(const QString&, const QStringList& a) override
    {
        if (a.contains(QStringLiteral("-l"))) {
            QByteArray out;
            for (const auto& [k, v] : values)
                out += k.toUtf8() + '\n';
            return ScriptedRunner::ok(out);
        }
        const QString property = a.value(a.indexOf(QStringLiteral("-p")) + 1);
        if (a.contains(QStringLiteral("-r"))) {
            values.erase(property);
            return ScriptedRunner::ok("");
        }
        if (a.contains(QStringLiteral("-s"))) {
            values[property] = a.value(a.indexOf(QStringLiteral("-s")) + 1);
            return ScriptedRunner::ok("");
        }
        const auto it = values.find(property);
        return it == values.end() ? ScriptedRunner::fails() : ScriptedRunner::ok(it->second.toUtf8() + '\n');
    }
    bool exists(const QString&) override { return true; }
    std::map<QString, QString> values;
};

bool underOurFolder(const QString& file) { return file.startsWith(QStringLiteral("/data/Velmora/Wallpapers/")); }

// Sets an environment variable for one scope.
struct ScopedEnv {
    ScopedEnv(const char* name, const QByteArray& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        qputenv(name, value);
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

TEST(XfconfPicture, EveryPropertyItChangesComesBackAndOnesItMadeGoAgain)
{
    auto store = std::make_shared<XfconfStore>();
    const QString ws0 = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/");
    const QString ws1 = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace1/");
    store->values = {{ws0 + "last-image", "/home/u/hills.jpg"}, {ws0 + "image-style", "3"},
                     {ws1 + "last-image", "/home/u/sea.jpg"}};
    const DesktopScreen dp2{QStringLiteral("DP-2"), QRect(1920, 0, 1280, 1024)};
    auto picture = XfconfDesktopPicture::make(store);
    ASSERT_TRUE(picture);
    const auto before = store->values;
    const QJsonObject kept = picture->settings({hdmi, dp2});
    ASSERT_TRUE(picture->setPictures({{hdmi, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")},
                                      {dp2, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")}}));
    EXPECT_EQ(store->values[ws1 + "image-style"], QStringLiteral("5"));
    EXPECT_EQ(store->values[QStringLiteral("/backdrop/screen0/monitorDP-2/workspace0/last-image")],
              QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg"));

    // The user picks a picture of their own for workspace 1 meanwhile: it stays.
    store->values[ws1 + "last-image"] = QStringLiteral("/home/u/new.jpg");
    picture->putBack(kept, underOurFolder);
    auto expected = before;
    expected[ws1 + "last-image"] = QStringLiteral("/home/u/new.jpg");
    EXPECT_EQ(store->values, expected);

    // Another backend's settings are not taken for these.
    picture->setPictures({{hdmi, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")}});
    const auto ours = store->values;
    picture->putBack(QJsonObject{{QStringLiteral("kind"), QStringLiteral("gsettings")}}, underOurFolder);
    EXPECT_EQ(store->values, ours);
}

TEST(GSettingsPicture, OnARealSettingsStoreBothPicturesAndTheirOptionsComeBackWhole)
{
    if (QStandardPaths::findExecutable(gsettings).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // GIO's key-file store in a folder of the test's own: the user's settings are never touched.
    ScopedEnv home("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
    auto runner = std::make_shared<ProcessToolRunner>();
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const auto get = [&](const char* key) {
        return QString::fromUtf8(runner->run(gsettings, {QStringLiteral("get"), schema, QString::fromLatin1(key)}).output).trimmed();
    };
    const auto set = [&](const char* key, const char* value) {
        ASSERT_TRUE(runner->run(gsettings, {QStringLiteral("set"), schema, QString::fromLatin1(key), QString::fromLatin1(value)}).ok());
    };
    if (!runner->run(gsettings, {QStringLiteral("list-keys"), schema}).output.contains("picture-uri-dark"))
        GTEST_SKIP() << "no GNOME background schema with a dark picture";
    set("picture-uri", "'file:///home/u/Pictures/light%20day.jpg'");
    set("picture-uri-dark", "'file:///home/u/Pictures/night.png'");
    set("picture-options", "'centered'");
    const QString light = get("picture-uri"), dark = get("picture-uri-dark"), options = get("picture-options");

    auto picture = GSettingsDesktopPicture::make(GSettingsDesktopPicture::Desktop::gnome, runner);
    ASSERT_TRUE(picture);
    const QJsonObject kept = picture->settings({hdmi});
    ASSERT_TRUE(picture->setPictures({{hdmi, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")}}));
    EXPECT_EQ(get("picture-uri"), QStringLiteral("'file:///data/Velmora/Wallpapers/lodge-day-lit.jpg'"));
    EXPECT_EQ(get("picture-uri-dark"), get("picture-uri"));
    EXPECT_EQ(get("picture-options"), QStringLiteral("'zoom'"));

    picture->putBack(kept, underOurFolder);
    EXPECT_EQ(get("picture-uri"), light);
    EXPECT_EQ(get("picture-uri-dark"), dark);
    EXPECT_EQ(get("picture-options"), options);

    // A light picture the user chose meanwhile stays; the rest comes back.
    picture->setPictures({{hdmi, QStringLiteral("/data/Velmora/Wallpapers/lodge-day-lit.jpg")}});
    set("picture-uri", "'file:///home/u/Pictures/chosen.jpg'");
    picture->putBack(kept, underOurFolder);
    EXPECT_EQ(get("picture-uri"), QStringLiteral("'file:///home/u/Pictures/chosen.jpg'"));
    EXPECT_EQ(get("picture-uri-dark"), dark);
    EXPECT_EQ(get("picture-options"), options);
}
