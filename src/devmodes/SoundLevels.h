#pragma once

#include "lofi/Lofi.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The sound layer level test (--sound-test): every synthesised layer of the lofi scenes
// rendered offline for 14 s with every event flag up, and its loudness printed.
namespace LofiTest {

// Runs the test for the command line: after "--sound-test" an optional layer name limits
// it to that one layer. Prints one line per layer to standard output.
void sound(const QStringList& args);

// The synthesised layer names of a catalogue's sounds plus "vinyl", each once, without
// the recorded ones, in ascending byte order.
std::vector<std::string> soundLayers(const std::vector<LofiSpec>& catalogue);

// One report line: "<name padded to 13> rms <%6.1f>  peak <%6.1f> dBFS", with a full stop
// for the decimal point whatever the locale.
std::string soundLine(const std::string& name, float rms, float peak);

} // namespace LofiTest
