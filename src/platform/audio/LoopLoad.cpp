/*
 * Runs both kinds of loop read as jobs on the global pool. Each job fills the plain fields first
 * and then stores finished_ with release order, which pairs with the acquire load in isFinished(),
 * so the getters see complete values without a lock.
 */
#include "platform/audio/LoopLoad.h"

#include "platform/audio/AudioFile.h"

#include <QThreadPool>
#include <chrono>
#include <thread>

std::shared_ptr<LoopLoad> LoopLoad::start(const QString& path, const AudioFormat& format,
                                          AudioPCMBuffer::Storage storage)
{
    std::shared_ptr<LoopLoad> load(new LoopLoad(path));
    // The job holds the load, so it lives until the worker is done even if nobody waits.
    QThreadPool::globalInstance()->start([load, format, storage] {
        QString error;
        // The address of cancel_ stays valid for the whole read because the lambda holds the load.
        load->result_ = AudioFile::readLoop(load->path_, format, &error, storage, &load->cancel_);
        load->error_ = error;
        load->finished_.store(true, std::memory_order_release);
    });
    return load;
}

std::shared_ptr<LoopLoad> LoopLoad::prepare(const QString& path, const AudioFormat& format,
                                            AudioPCMBuffer::Storage storage)
{
    std::shared_ptr<LoopLoad> load(new LoopLoad(path));
    QThreadPool::globalInstance()->start([load, format, storage] {
        QString error;
        load->loop_ = LoopFile::prepare(load->path_, format, storage, &error, &load->cancel_);
        load->error_ = error;
        load->finished_.store(true, std::memory_order_release);
    });
    return load;
}

void LoopLoad::wait() const
{
    // A cancelled job ends this wait too, since it still sets finished_.
    while (!isFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
