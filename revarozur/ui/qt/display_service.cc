/*
 * Keeps one process-wide display service, a recording one at first, which set_display_service
 * replaces.
 */
#include "revarozur/ui/qt/display_service.h"

namespace revarozur {

namespace {
std::unique_ptr<DisplayService>& current_service() {
  static std::unique_ptr<DisplayService> service = std::make_unique<RecordingDisplayService>();
  return service;
}
}  // namespace

DisplayService& display_service() { return *current_service(); }

void set_display_service(std::unique_ptr<DisplayService> service) {
  // A null argument is ignored, so display_service never dereferences null.
  if (service) current_service() = std::move(service);
}

}  // namespace revarozur
