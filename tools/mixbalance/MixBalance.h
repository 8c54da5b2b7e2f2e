#pragma once

// How well each sound of a lofi scene can be heard through the others: the scene's
// default-on sounds are rendered at their default settings (recordings decoded as the
// engine decodes them and played at v², synthesised layers made by their recipes and
// aimed at v² with their trim, through the mix's reverb, following the flags that the
// scene's own script raises with every effect on), and each one's power in the third
// octave where it carries most of its energy is set against the power of all the others
// together in that band, over the moments when it sounds (within 10 dB of its usual loud
// level): a tick once a second is judged against what plays with it, not the silence
// between.

#include "lofi/Lofi.h"

#include <QString>

#include <vector>

namespace mixbalance {

struct Options {
    double seconds = 240;      // measured, after the lead-in
    double leadIn = 2;         // rendered and dropped: the synthesised layers fade in
    QString soundsDir;         // the loop files (<dir>/<layer>.m4a)
};

struct Layer {
    QString sound;      // the sound's id in the scene
    QString layer;      // its recipe or loop file
    float volume = 0;   // the default setting v
    bool recording = false;
    double lowHz = 0, highHz = 0; // its own band, a third octave
    double marginDb = 0; // its power there over the rest's; +inf when nothing else plays
    double share = 0;    // its part of the scene's whole power, 0...1
    bool silent = false; // made no sound in the render (a bell that rings every minute or two)
};

struct Scene {
    QString id;
    std::vector<Layer> layers;
    // The whole mix by third octave (centres bandCentres()), dB relative to its total.
    std::vector<double> spectrumDb;
    QString error; // a loop that could not be read; nothing measured
};

// Nominal third-octave centres from 31.5 Hz to 16 kHz.
const std::vector<double>& bandCentres();

// Seeds every synthesised layer from a counter, so that two runs give the same figures.
Scene measure(const LofiSpec& spec, const Options& options);

// How far apart two scenes' spectra lie: the root mean square over the third octaves
// from 63 Hz to 10 kHz of the difference of their levels (each relative to its total).
double spectrumDistanceDb(const Scene& a, const Scene& b);

} // namespace mixbalance
