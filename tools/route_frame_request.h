#ifndef TESSEL_TOOLS_ROUTE_FRAME_REQUEST_H
#define TESSEL_TOOLS_ROUTE_FRAME_REQUEST_H

#include "tools/route_frame_settings.h"

#include <string>

// The compact-syntax request for the route relations of the settings'
// network and reference, their stops and, with a brim, their surroundings.
// Values are written as literals, so they never change the request's
// statements.
std::string route_frame_request(const Route_Frame_Settings& settings);

#endif
