#include "Room.h"
std::vector<RoomArt> pixelRooms() { return {}; }
