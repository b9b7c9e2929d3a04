#include "revarozur/ui/qt/setup/window_size.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "revarozur/common/swaglog.h"
#include "revarozur/common/util.h"

namespace {

// A scale that is not a number, negative, or so large that the wider side
// no longer fits an int would make a negative or undefined window size.
bool scaleInRange(float scale) {
  if (!std::isfinite(scale) || scale < 0.0f) return false;
  return 2160.0 * static_cast<double>(scale) + 0.5 < static_cast<double>(std::numeric_limits<int>::max());
}

}  // namespace

QSize updaterWindowSize(bool wide, float scale) {
  if (!scaleInRange(scale)) {
    LOGW("SCALE %g is out of range; using 1", static_cast<double>(scale));
    scale = 1.0f;
  }
  const double width = (wide ? 2160 : 1920) * static_cast<double>(scale);
  const double height = 1080 * static_cast<double>(scale);
  return QSize(static_cast<int>(std::floor(width + 0.5)), static_cast<int>(std::floor(height + 0.5)));
}

QSize updaterWindowSizeFromEnvironment(int screen_width) {
  const bool wide = (screen_width >= 2160) != (std::getenv("INVERT_WIDTH") != nullptr);
  return updaterWindowSize(wide, util::getenv("SCALE", 1.0f));
}
