// The build settings of the program's test builds: the build's own test signing key, with
// the version and the test switch given by the build.
#include "update-public-key.h"

#include "platform/BuildSettings.cpp"
