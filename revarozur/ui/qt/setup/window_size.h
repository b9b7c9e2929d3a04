// Size of the update screen's window for a display.
#pragma once

#include <QSize>

// Wide (2160) or narrow (1920) by 1080, times `scale`, rounded halves up.
// A scale that is not finite, negative or too large for the size to fit an
// int is logged and taken as 1.
QSize updaterWindowSize(bool wide, float scale);
// The same for a screen of the given width, flipped by INVERT_WIDTH and
// scaled by SCALE.
QSize updaterWindowSizeFromEnvironment(int screen_width);
