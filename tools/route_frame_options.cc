/*
 * Fills Route_Frame_Settings from an options XML file through the expat layer. Only start events
 * matter, so the end handler does nothing and no text handler is set.
 */
#include "tools/expat_reader.h"
#include "tools/route_frame_settings.h"

#include <cstdlib>
#include <cstring>

namespace {

void options_start(Route_Frame_Settings& settings, const char* name, const char** attributes)
{
  if (!std::strcmp(name, "correspondences"))
  {
    // Attributes arrive as name and value pairs in one null-terminated array, hence the step of
    // two.
    for (const char** attribute = attributes; *attribute; attribute += 2)
    {
      // atof gives 0 for a value that is not a number, which means no surroundings. A later
      // correspondences element overwrites an earlier limit.
      if (!std::strcmp(attribute[0], "limit"))
        settings.brim = std::atof(attribute[1]);
    }
  }
  else if (!std::strcmp(name, "display"))
  {
    Display_Class display;
    for (const char** attribute = attributes; *attribute; attribute += 2)
    {
      if (!std::strcmp(attribute[0], "k"))
        display.k = attribute[1];
      else if (!std::strcmp(attribute[0], "v"))
        display.v = attribute[1];
      else if (!std::strcmp(attribute[0], "text"))
        display.text = attribute[1];
      else if (!std::strcmp(attribute[0], "limit"))
        display.limit = std::atof(attribute[1]);
    }
    settings.display_classes.push_back(display);
  }
}

void options_end(const char*) {}

}  // namespace

void read_options_file(std::FILE* in, Route_Frame_Settings& settings)
{
  Xml_Handlers handlers;
  handlers.working_start = [&settings](const char* name, const char** attributes)
  { options_start(settings, name, attributes); };
  handlers.working_end = options_end;
  parse(in, handlers);
}
