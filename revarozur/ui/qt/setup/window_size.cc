#include "revarozur/ui/qt/setup/window_size.h"

#include <cmath>
#include <cstdlib>

#include "revarozur/common/util.h"

QSize updaterWindowSize(bool wide, float scale) {
  const double width = (wide ? 2160 : 1920) * static_cast<double>(scale);
  const double height = 1080 * static_cast<double>(scale);
  return QSize(static_cast<int>(std::floor(width + 0.5)), static_cast<int>(std::floor(height + 0.5)));
}

QSize updaterWindowSizeFromEnvironment(int screen_width) {
  const bool wide = (screen_width >= 2160) != (std::getenv("INVERT_WIDTH") != nullptr);
  return updaterWindowSize(wide, util::getenv("SCALE", 1.0f));
}
