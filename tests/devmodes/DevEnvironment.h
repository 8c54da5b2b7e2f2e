#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <string>

// Sets exactly the given variables of the developer modes for the scope (every other one of
// them unset), restoring what the environment held afterwards.
class DevEnvironment {
public:
    using Vars = std::map<std::string, std::string>;

    explicit DevEnvironment(const Vars& set)
    {
        for (const char* name : variables) {
            if (qEnvironmentVariableIsSet(name))
                saved_[name] = qgetenv(name);
            qunsetenv(name);
        }
        for (const auto& [name, value] : set)
            qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    ~DevEnvironment()
    {
        for (const char* name : variables) {
            qunsetenv(name);
            if (auto it = saved_.find(name); it != saved_.end())
                qputenv(name, it->second);
        }
    }
    DevEnvironment(const DevEnvironment&) = delete;
    DevEnvironment& operator=(const DevEnvironment&) = delete;

private:
    static constexpr const char* variables[] = {"TOLVEK_SITE_FRAMES", "TOLVEK_SITE_FIRE",     "TOLVEK_BURN_TEST",
                                                "TOLVEK_BURN_VIDEO",  "TOLVEK_SNOWBALL_TEST", "TOLVEK_TEST_SCENES",
                                                "TOLVEK_FIRE_TEST",   "TOLVEK_FIRE_TIME"};
    std::map<std::string, QByteArray> saved_;
};
