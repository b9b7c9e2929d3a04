#ifndef TESSEL_TOOLS_EXPAT_READER_H
#define TESSEL_TOOLS_EXPAT_READER_H

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// A thin layer over expat for programs that only need element and text
// events of a whole file.
struct Xml_Handlers
{
  // Element name and expat's null-terminated array of alternating
  // attribute names and values.
  std::function<void(const char* name, const char** attributes)> working_start;
  std::function<void(const char* name)> working_end;
  // May stay empty when the text between elements does not matter.
  std::function<void(const char* text, int length)> working_text_handler;
};

// The message says what failed, in the words the tools print.
class Xml_Read_Error : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// Reads the file to its end in chunks and hands every event to the handlers.
// Throws Xml_Read_Error when no parser can be made, a read fails or the
// document is not well-formed.
void parse(std::FILE* in, const Xml_Handlers& handlers);

#endif
