#pragma once

#include "platform/updates/Updater.h"

#include <QString>
#include <functional>
#include <optional>

// The headless self-test of the whole update chain against a given feed address
// (VELMORA_UPDATE_TEST): it prints its progress as "update-test: ..." lines on standard
// output and ends with a status that tells the outcome:
//   0  an update was found, downloaded, verified and installed (the process quits 2 s later)
//   1  the updater could not start, or the update was aborted with an error
//   2  no update was found
//   3  no outcome within the deadline (120 s)
// Its settings live in a scope of its own, never in the user's.
namespace UpdateTest {

// The updater's answers during the self-test.
class Delegate : public UpdaterDelegate {
public:
    explicit Delegate(QString feed) : feed(std::move(feed)) {}

    const QString feed;
    // Prints one line; ends the test with a status.
    std::function<void(const QString&)> print;
    std::function<void(int)> finish;
    // The quit after installing, `quitDelayMs` later.
    std::function<void()> installed;

    std::optional<QString> feedAddress() override { return feed; }
    bool mayRelaunch() override { return false; }
    void didFindValidUpdate(const UpdateItem& item) override;
    void didNotFindUpdate() override;
    bool willInstallOnQuit(const UpdateItem& item, const std::function<void()>& installNow) override;
    void didAbort(const QString& error) override;
};

struct Options {
    int deadlineMs = 120 * 1000;
    int quitDelayMs = 2000;
    // The updater's set-up in place of this program's own (tests); its settings are ignored.
    std::optional<UpdaterSetup> setup;
};

// Runs the self-test and ends the process with its status; never returns.
[[noreturn]] void run(const QString& feed);
// Runs it and returns the status (tests).
int run(const QString& feed, const Options& options);

} // namespace UpdateTest
