// Size of the update screen's window for a display.
#pragma once

#include <QSize>

// Wide (2160) or narrow (1920) by 1080, times `scale`, rounded halves up.
QSize updaterWindowSize(bool wide, float scale);
// The same for a screen of the given width, flipped by INVERT_WIDTH and
// scaled by SCALE.
QSize updaterWindowSizeFromEnvironment(int screen_width);
