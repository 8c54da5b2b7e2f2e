// velmora-mixbalance: whether every sound a lofi scene plays by default can be heard.
//
//   velmora-mixbalance [--seconds S] [--sounds DIR] [--limit DB] [scene...]
//
// For each scene (all, or those named): each default-on sound at its default setting,
// its band (the third octave holding most of its power), its level there against the rest
// of the scene's mix while it sounds, and its part of the scene's power; then how far
// apart the scenes that play rain by default lie in spectrum. Loops come from DIR
// (assets/sounds). Exits 1 when a sound lies more than LIMIT dB (6) under the rest in its
// band.
#include "MixBalance.h"

#include "scenes/LofiCatalog.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the loop reader uses Qt's thread pool
    mixbalance::Options options;
    options.soundsDir = QStringLiteral(VELMORA_SOUNDS_DIR);
    double limit = 6;
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--sounds") == 0 && i + 1 < argc)
            options.soundsDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = std::atof(argv[++i]);
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: velmora-mixbalance [--seconds S] [--sounds DIR] [--limit DB] [scene...]\n");
            return 2;
        } else
            only << QString::fromLocal8Bit(argv[i]);
    }

    std::printf("%.0f s per scene, loops from %s\n", options.seconds, qPrintable(options.soundsDir));
    std::printf("%-11s %-22s %5s %-13s %8s %6s\n", "scene", "sound (layer)", "v", "band Hz", "margin", "share");
    int under = 0;
    std::vector<mixbalance::Scene> rainy;
    for (const LofiSpec& spec : LofiCatalog::all()) {
        if (!only.isEmpty() && !only.contains(spec.id))
            continue;
        const mixbalance::Scene scene = mixbalance::measure(spec, options);
        if (!scene.error.isEmpty()) {
            std::printf("%-11s %s\n", qPrintable(scene.id), qPrintable(scene.error));
            return 1;
        }
        double worst = INFINITY;
        bool rain = false;
        for (const mixbalance::Layer& layer : scene.layers) {
            const QString label = layer.layer == layer.sound ? layer.sound : layer.sound + " (" + layer.layer + ")";
            char band[32];
            std::snprintf(band, sizeof band, "%.0f-%.0f", layer.lowHz, layer.highHz);
            if (layer.silent) {
                std::printf("%-11s %-22s %5.2f silent in this render\n", qPrintable(scene.id), qPrintable(label),
                            double(layer.volume));
                continue;
            }
            const bool masked = layer.marginDb < -limit;
            under += masked;
            worst = std::min(worst, layer.marginDb);
            rain = rain || layer.layer == QStringLiteral("rain");
            std::printf("%-11s %-22s %5.2f %-13s %+8.1f %5.0f%%%s\n", qPrintable(scene.id), qPrintable(label),
                        double(layer.volume), band, layer.marginDb, 100 * layer.share, masked ? "  MASKED" : "");
        }
        std::printf("%-11s %-22s %5s %-13s %+8.1f\n", "", "worst", "", "", worst);
        if (rain)
            rainy.push_back(scene);
    }
    if (rainy.size() > 1) {
        std::printf("\nspectra of the rain scenes, RMS difference over third octaves 63 Hz-10 kHz (dB)\n%-11s", "");
        for (const auto& s : rainy)
            std::printf(" %9s", qPrintable(s.id));
        std::printf("\n");
        double closest = INFINITY;
        for (size_t a = 0; a < rainy.size(); ++a) {
            std::printf("%-11s", qPrintable(rainy[a].id));
            for (size_t b = 0; b < rainy.size(); ++b) {
                const double d = mixbalance::spectrumDistanceDb(rainy[a], rainy[b]);
                if (a != b)
                    closest = std::min(closest, d);
                std::printf(" %9.1f", d);
            }
            std::printf("\n");
        }
        std::printf("closest pair: %.1f dB\n", closest);
    }
    std::printf("\n%d sound%s more than %.0f dB under the rest in its band\n", under, under == 1 ? "" : "s", limit);
    return under ? 1 : 0;
}
