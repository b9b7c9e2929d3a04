#ifndef TESSEL_TOOLS_ROUTE_FRAME_SETTINGS_H
#define TESSEL_TOOLS_ROUTE_FRAME_SETTINGS_H

#include <cstdio>
#include <string>
#include <vector>

// One kind of node to show around the stops, from a display element.
// Only k and v reach the request; text and limit are kept as read.
struct Display_Class
{
  std::string k;
  std::string v;
  std::string text;
  double limit = -1;
};

// Everything the route frame request is made of.
struct Route_Frame_Settings
{
  std::string network;
  std::string reference;
  std::string operator_name;
  // Search radius around the stops in meters; 0 selects no surroundings.
  double brim = 0;
  std::vector<Display_Class> display_classes;
};

// Reads one options file into the settings: the limit of a
// "correspondences" element becomes the brim, every "display" element adds
// a display class. Throws Xml_Read_Error on a read or parse failure.
void read_options_file(std::FILE* in, Route_Frame_Settings& settings);

#endif
