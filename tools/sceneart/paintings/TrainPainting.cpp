// The train scene's painting, drawn from the shapes its masks and script use.

#include "Paintings.h"

#include "scenes/TrainScene.h"

namespace sceneart {

void paintTrain(Canvas& k, const LofiSpec& s)
{
    k.room(c(60, 70, 90), c(45, 40, 50), 0.72);
    // The carriage: a curved ceiling, wood veneer under the window, a luggage rack.
    k.vgrad({0, 0, 320, 10}, c(40, 46, 62), c(70, 80, 100));
    k.rect(0, 122, 320, 130, c(120, 84, 60));
    for (int x = 0; x < 320; x += 40)
        k.rect(x, 122, x + 1, 130, c(90, 62, 44));
    k.rect(0, 122, 320, 123, c(160, 120, 86));
    outsideThrough(k, s.masks[0], c(10, 12, 30), c(40, 30, 70), true, false, 0.7);
    k.frames(TrainScene::panes(), c(150, 150, 165));
    k.rect(59, 41, 224, 49, c(110, 114, 128));  // the band between the panes
    k.rect(59, 44, 224, 45, c(180, 184, 196));
    // Curtains gathered at the sides of the window.
    for (const int cx : {48, 224})
        for (int x = cx; x < cx + 11; ++x)
            k.rect(x, 10, x + 1, 122, (x - cx) % 3 ? c(150, 60, 70) : c(120, 44, 54));
    k.rect(44, 8, 240, 10, c(170, 170, 180));
    k.rect(48, 78, 59, 81, c(200, 170, 90));
    k.rect(224, 78, 235, 81, c(200, 170, 90));
    k.rect(0, 130, 320, 134, c(90, 80, 70));  // the heater ledge along the wall
    // The facing seats: high backs in patterned cloth, headrest covers.
    for (const auto& seat : {std::pair{0, 44}, std::pair{262, 320}}) {
        const int x0 = seat.first, x1 = seat.second;
        k.rect(x0, 60, x1, 170, c(60, 70, 130));
        for (int y = 62; y < 170; y += 4)
            for (int x = x0 + ((y / 4) % 2) * 2; x < x1; x += 4)
                k.rect(x, y, x + 1, y + 1, c(90, 100, 160));
        k.rect(x0 + 4, 62, x1 - 4, 74, c(230, 228, 220));
        k.rect(x0, 140, x1, 146, c(44, 50, 100));
    }
    // The table under the window with its lamp and mug before the glass.
    k.rect(90, 130, 200, 134, c(150, 110, 80));
    k.rect(90, 134, 200, 137, c(100, 70, 50));
    k.rect(140, 137, 150, 170, c(80, 80, 90));
    k.rect(167, 114, 188, 121, c(170, 120, 80));  // the tray, exactly the gap cut from the glass
    k.rect(167, 114, 188, 115, c(190, 140, 96));
    k.cup(178, 121, c(230, 230, 220));
    k.rect(110, 126, 132, 130, c(220, 216, 200));  // a paperback on the table
    k.rect(110, 126, 121, 127, c(180, 60, 50));
    // The reading lamp on the wall beside the window, its light on the wall.
    k.glow(245, 76, 14, c(255, 190, 110), 0.25);
    k.rect(244, 78, 246, 92, c(70, 60, 55));
    k.rect(240, 72, 251, 78, c(240, 200, 140));
    k.rect(241, 78, 250, 79, c(255, 235, 190));
}

} // namespace sceneart
