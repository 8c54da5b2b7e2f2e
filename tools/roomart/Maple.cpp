#include "Smooth.h"
RoomArt mapleRoom() { return {}; }
