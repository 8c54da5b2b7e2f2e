#pragma once
// A German locale (decimal comma) for the scope of a test: the C library's, C++'s and Qt's
// default. Where the system has no such locale it is compiled once per process into a
// temporary folder (the "locales" package's sources) and found through LOCPATH.
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <string>

namespace testlocale {

inline bool haveGerman()
{
    static const bool made = [] {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return true;
        static QTemporaryDir dir;
        if (!dir.isValid())
            return false;
        const std::string command = "localedef -c -i de_DE -f UTF-8 '" + dir.filePath("de_DE.UTF-8").toStdString() +
                                    "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }();
    return made;
}

class German {
public:
    German()
    {
        const char* now = std::setlocale(LC_ALL, nullptr);
        saved_ = now ? now : "C";
        active_ = haveGerman() && std::setlocale(LC_ALL, "de_DE.UTF-8");
        if (active_) {
            savedCpp_ = std::locale::global(std::locale("de_DE.UTF-8"));
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
    }
    ~German()
    {
        if (active_) {
            std::locale::global(savedCpp_);
            QLocale::setDefault(QLocale::c());
        }
        std::setlocale(LC_ALL, saved_.c_str());
    }
    // Whether printf now writes 0.5 as "0,5", as the tests assume.
    bool active() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        return active_ && std::string(text) == "0,5";
    }

private:
    std::string saved_;
    std::locale savedCpp_;
    bool active_ = false;
};

} // namespace testlocale
