#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The FFmpeg side of AudioFile: decoding and rate conversion. It lives in a module of its
// own, loaded the first time a sound file is read, so that a program with its sound off
// never maps FFmpeg and the ~90 libraries it pulls in (~17 MB resident).
namespace AudioCodecs {

// A file opened for reading, at its own rate as float samples, one or two channels.
class Decoder {
public:
    virtual ~Decoder() = default;
    // As AudioFile::Reader::read (`out` is given one vector per channel); after -1 the
    // decoder is not read again.
    virtual int read(std::vector<std::vector<float>>& out, QString* error) = 0;

    int rate = 0;
    int channels = 0;
    int64_t expectedFrames = 0;
};

// libswresample's float planar rate conversion, fed piece by piece.
class Resampler {
public:
    virtual ~Resampler() = default;
    virtual bool push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error) = 0;
};

// What the module gives. Its code is built with the program, so these are plain C++.
struct Api {
    int version;
    std::unique_ptr<Decoder> (*openDecoder)(const QString& path, QString* error);
    std::unique_ptr<Resampler> (*openResampler)(int channels, int inRate, int outRate, QString* error);
};
constexpr int kApiVersion = 1;

// The module's file name and its entry point.
inline constexpr char kModuleName[] = "libvelmora_codecs.so";
inline constexpr char kEntry[] = "velmoraAudioCodecs";

// The folders searched for the module: the program's own folder (a build), then the
// installed library folder beside it.
QStringList moduleFolders(const QString& executablePath);

// Loads the module from the first folder that holds it; null with a message when none
// does or it does not load. The module stays loaded for the process's life.
const Api* load(const QStringList& folders, QString* error);

// The codecs for this program, loaded at the first call (thread-safe); null with the
// message of that first load when they cannot be.
const Api* api(QString* error);

// Whether the codecs have been loaded in this process.
bool loaded();

} // namespace AudioCodecs
