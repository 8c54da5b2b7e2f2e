/*
 * Reads the stored lofi switch once, when the object is constructed.
 */
#include "shell/StandIns.h"

#include "platform/Defaults.h"

namespace StandIns {

SilentLofiSound::SilentLofiSound(const Defaults& defaults)
    : enabled_(defaults.boolValue(QStringLiteral("lofiSound")).value_or(true))
{
}

} // namespace StandIns

