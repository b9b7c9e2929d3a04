/*
 * Drives expat over a whole stream. parse feeds a single parser in 8192-byte chunks, and the three
 * wrappers cast expat's user-data pointer back to the Xml_Handlers to forward each start, end and
 * text event. A unique_ptr deleter frees the parser on every exit, the thrown errors included.
 */
#include "tools/expat_reader.h"

#include <expat.h>

#include <memory>
#include <vector>

namespace {

void XMLCALL expat_wrapper_start(void* user_data, const XML_Char* name, const XML_Char** attributes)
{
  static_cast<const Xml_Handlers*>(user_data)->working_start(name, attributes);
}

void XMLCALL expat_wrapper_end(void* user_data, const XML_Char* name)
{
  static_cast<const Xml_Handlers*>(user_data)->working_end(name);
}

void XMLCALL expat_wrapper_text_handler(void* user_data, const XML_Char* text, int length)
{
  const auto* handlers = static_cast<const Xml_Handlers*>(user_data);
  // Only the text handler is tested before the call, so the start and end handlers must both be
  // set.
  if (handlers->working_text_handler)
    handlers->working_text_handler(text, length);
}

struct Parser_Deleter
{
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

const std::size_t chunk_size = 8192;

}  // namespace

void parse(std::FILE* in, const Xml_Handlers& handlers)
{
  std::unique_ptr<XML_ParserStruct, Parser_Deleter> parser(XML_ParserCreate(nullptr));
  if (!parser)
    throw Xml_Read_Error("Couldn't allocate memory for parser");

  XML_SetUserData(parser.get(), const_cast<Xml_Handlers*>(&handlers));
  XML_SetElementHandler(parser.get(), expat_wrapper_start, expat_wrapper_end);
  XML_SetCharacterDataHandler(parser.get(), expat_wrapper_text_handler);

  std::vector<char> Buff(chunk_size);
  bool done = false;
  while (!done)
  {
    const std::size_t length = std::fread(Buff.data(), 1, Buff.size(), in);
    if (std::ferror(in))
      throw Xml_Read_Error("Read error");
    // The read that reaches the end sets done, so the final XML_Parse call, even with zero bytes,
    // tells expat the document is over and lets it report an unclosed element.
    done = std::feof(in);
    if (XML_Parse(parser.get(), Buff.data(), static_cast<int>(length), done) == XML_STATUS_ERROR)
      throw Xml_Read_Error(
          "Parse error at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ":\n"
          + XML_ErrorString(XML_GetErrorCode(parser.get())));
  }
}
