#pragma once
// Calls that wait for something that happens once (a window's first frame or picture): run
// soon after it happens, at once when asked after it, and after a wait if it has not come by
// then (a window covered from the start).
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

class OnceWaiting {
public:
    OnceWaiting(QObject* owner, int waitMs) : owner_(owner)
    {
        wait_.setSingleShot(true);
        wait_.setInterval(waitMs);
        QObject::connect(&wait_, &QTimer::timeout, owner, [this] { run(); });
    }
    OnceWaiting(const OnceWaiting&) = delete;
    OnceWaiting& operator=(const OnceWaiting&) = delete;

    bool happened() const { return happened_; }

    void add(std::function<void()> then)
    {
        if (happened_) {
            then();
            return;
        }
        waiting_.push_back(std::move(then));
        if (!wait_.isActive())
            wait_.start();
    }

    // From the event loop, not inside the caller (a frame being drawn).
    void happen()
    {
        if (happened_)
            return;
        happened_ = true;
        if (!waiting_.empty())
            QTimer::singleShot(0, owner_, [this] { run(); });
    }

private:
    void run()
    {
        wait_.stop();
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& then : waiting)
            then();
    }

    QObject* owner_;
    QTimer wait_;
    bool happened_ = false;
    std::vector<std::function<void()>> waiting_;
};
