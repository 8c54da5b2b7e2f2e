#include "welcome/WelcomeModel.h"

#include <algorithm>

WelcomeModel::WelcomeModel(int page, QObject* parent) : QObject(parent), page_(std::clamp(page, 0, pageCount - 1)) {}

void WelcomeModel::setPage(int page)
{
    page = std::clamp(page, 0, pageCount - 1);
    if (page == page_)
        return;
    page_ = page;
    emit pageChanged();
}

void WelcomeModel::finish()
{
    // Copied first: the call may close the window that owns this model.
    const auto action = onFinish;
    if (action)
        action();
}
