#pragma once

#include <array>
#include <vector>

// The stereo reverb that the whole lofi mix shares: a Freeverb-style network of eight
// damped combs and four all-passes per channel, tuned for 44.1 kHz and scaled to 48 kHz,
// the right channel spread by 23 samples. A mono send in, wet signal added to two outputs.
// The delay lines are made once; running allocates nothing and keeps the tails.
class Reverb {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    Reverb();

    // Adds the wet signal of n send samples to both outputs. `left` and `right` may be the
    // same buffer: both channels are then added into it.
    void run(const float* send, float* left, float* right, int n);

    // Delay lengths in frames, per channel (0 left, 1 right).
    int combLength(int channel, int index) const { return int(combs_[channel][index].buf.size()); }
    int allPassLength(int channel, int index) const { return int(passes_[channel][index].buf.size()); }
    // Every line and filter holds exact zero (a tail died away, or nothing was ever sent):
    // the network's output is zero until something is sent again.
    bool isQuiet() const { return quiet_; }

private:
    struct Comb {
        std::vector<float> buf;
        int i = 0;
        float lp = 0; // damping
    };
    struct AllPass {
        std::vector<float> buf;
        int i = 0;
    };

    void runChannel(int channel, const float* send, float* out, int n);
    bool holdsNothing() const;

    std::array<std::array<Comb, kCombs>, 2> combs_;
    std::array<std::array<AllPass, kAllPasses>, 2> passes_;
    bool quiet_ = true;
    int silentFrames_ = 0; // sent nothing for this long while the tails ring
};
