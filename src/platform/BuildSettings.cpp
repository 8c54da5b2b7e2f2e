// The build settings the program carries, alone in this file so that a test build of the
// program can link its own in their place.
#include "platform/Bundle.h"

#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace Bundle {

QString version() { return QStringLiteral(VELMORA_VERSION); }
QString updateFeed() { return QStringLiteral(VELMORA_UPDATE_FEED); }
QString updatePublicKey() { return QStringLiteral(VELMORA_UPDATE_PUBLIC_KEY); }

bool updateTestBuild()
{
#ifdef VELMORA_UPDATE_TEST_BUILD
    return true;
#else
    return false;
#endif
}

} // namespace Bundle
