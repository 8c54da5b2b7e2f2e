#include "devmodes/SoundLevels.h"

#include "scenes/LofiCatalog.h"
#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace LofiTest {

namespace {

constexpr float kSeconds = 14;

// printf's "%6.1f", without the locale's decimal separator.
std::string fixed(float v, int width)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, double(v), std::chars_format::fixed, 1).ptr;
    std::string s(text, end);
    if (int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

} // namespace

std::vector<std::string> soundLayers(const std::vector<LofiSpec>& catalogue)
{
    std::vector<std::string> names;
    for (const LofiSpec& scene : catalogue)
        for (const LofiSound& sound : scene.sounds)
            names.push_back(sound.layer.toStdString());
    names.emplace_back("vinyl"); // the crackle every scene offers
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::erase_if(names, [](const std::string& name) { return LofiLayers::isFile(name); });
    return names;
}

std::string soundLine(const std::string& name, float rms, float peak)
{
    std::string line = name;
    if (const int shown = QString::fromStdString(name).size(); shown < 13)
        line.append(size_t(13 - shown), ' ');
    return line + " rms " + fixed(rms, 6) + "  peak " + fixed(peak, 6) + " dBFS";
}

void sound(const QStringList& args)
{
    std::optional<std::string> only;
    if (const auto i = args.indexOf(QStringLiteral("--sound-test")); i >= 0 && i + 1 < args.size())
        only = args[i + 1].toStdString();

    LofiFlags flags;
    flags.zap = true;
    flags.flick = true;
    flags.crossOn = true;
    flags.fireOn = true;

    for (const std::string& name : soundLayers(LofiCatalog::all())) {
        if (only && name != *only)
            continue;
        const auto levels = LofiAudio::measure(name, kSeconds, flags);
        std::printf("%s\n", soundLine(name, levels.rms, levels.peak).c_str());
        std::fflush(stdout);
    }
}

} // namespace LofiTest
