#include "platform/XdgFolders.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

namespace {

// Sets (or, with nullptr, unsets) the variables for one case and puts them back after.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            saved_.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~Environment()
    {
        for (const auto& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

} // namespace

TEST(XdgFolders, EachBaseFolderFollowsTheXdgRules)
{
    struct Case {
        const char* variable;
        std::optional<QString> (*find)();
        const char* value;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        { "XDG_CONFIG_HOME", &XdgFolders::configHome, "/x/config", "/home/u", "/x/config" },
        { "XDG_CONFIG_HOME", &XdgFolders::configHome, nullptr, "/home/u", "/home/u/.config" },
        { "XDG_CONFIG_HOME", &XdgFolders::configHome, "", "/home/u", "/home/u/.config" },
        // A relative value is ignored, as the rules say.
        { "XDG_CONFIG_HOME", &XdgFolders::configHome, "config", "/home/u", "/home/u/.config" },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, "/x//data/", "/home/u", "/x/data" },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, nullptr, "/home/u/", "/home/u/.local/share" },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, "data", "/home/u", "/home/u/.local/share" },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, "/x/data", nullptr, "/x/data" },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, nullptr, nullptr, nullptr },
        { "XDG_DATA_HOME", &XdgFolders::dataHome, nullptr, "home", nullptr },
        { "XDG_CACHE_HOME", &XdgFolders::cacheHome, "/x/cache", "/home/u", "/x/cache" },
        { "XDG_CACHE_HOME", &XdgFolders::cacheHome, nullptr, "/home/u", "/home/u/.cache" },
        { "XDG_CACHE_HOME", &XdgFolders::cacheHome, "cache", "", nullptr },
    };
    for (const Case& c : cases) {
        const Environment env({ { c.variable, c.value }, { "HOME", c.home } });
        EXPECT_EQ(c.find(), text(c.expected))
            << c.variable << "=" << (c.value ? c.value : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

TEST(XdgFolders, DataFoldersStartAtTheDataHome)
{
    {
        const Environment env({ { "XDG_DATA_HOME", "/x/data" }, { "XDG_DATA_DIRS", nullptr } });
        EXPECT_EQ(XdgFolders::dataFolders(),
                  QStringList({ "/x/data", "/usr/local/share", "/usr/share" }));
    }
    {
        // Relative and repeated entries are dropped.
        const Environment env({ { "XDG_DATA_HOME", "/x/data" }, { "XDG_DATA_DIRS", "/opt/share/:rel::/x/data:/opt/share" } });
        EXPECT_EQ(XdgFolders::dataFolders(), QStringList({ "/x/data", "/opt/share" }));
    }
    {
        const Environment env({ { "XDG_DATA_HOME", nullptr }, { "HOME", nullptr }, { "XDG_DATA_DIRS", "/opt/share" } });
        EXPECT_EQ(XdgFolders::dataFolders(), QStringList({ "/opt/share" }));
    }
}
