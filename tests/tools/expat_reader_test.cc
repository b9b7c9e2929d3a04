/*
 * Tests the XML reader by writing a document to a temporary file and parsing it with handlers that
 * log each start, end and text event as one line. The log is then compared with an expected
 * string. One parameterized suite checks event order, attribute order and entity decoding. It also
 * checks that text is reported only when a text handler is set, and that documents spanning
 * several read chunks are parsed whole. A second suite checks that malformed documents throw
 * Xml_Read_Error, with a message giving the line and the parser's reason.
 */
#include "tools/expat_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct File_Closer
{
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Parses the document and writes every event as one line: "<name k=v ...",
// ">name" or the text between quotes.
std::string events_of(const std::string& document, bool with_text)
{
  // The file is closed when the unique_ptr leaves scope, even if parse throws, and a file from
  // tmpfile is removed when it is closed.
  std::unique_ptr<std::FILE, File_Closer> file(std::tmpfile());
  std::fwrite(document.data(), 1, document.size(), file.get());
  // Moves back to the start, so the reader sees the document just written rather than the end of
  // the file.
  std::rewind(file.get());

  std::string events;
  Xml_Handlers handlers;
  handlers.working_start = [&events](const char* name, const char** attributes)
  {
    events += std::string("<") + name;
    // The attributes array alternates name and value pointers and ends with a null pointer, so the
    // walk steps by two.
    for (const char** attribute = attributes; *attribute; attribute += 2)
      events += std::string(" ") + attribute[0] + "=" + attribute[1];
    events += "\n";
  };
  handlers.working_end = [&events](const char* name) { events += std::string(">") + name + "\n"; };
  // Without this assignment the text handler stays empty, which the text_dropped case expects to
  // mean that no text events are reported.
  if (with_text)
    handlers.working_text_handler = [&events](const char* text, int length)
    { events += "'" + std::string(text, length) + "'\n"; };
  parse(file.get(), handlers);
  return events;
}

struct Events_Case
{
  const char* label;
  std::string document;
  bool with_text;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Events_Case& c) { return out << c.label; }

class Expat_Reader_Test : public testing::TestWithParam<Events_Case> {};

TEST_P(Expat_Reader_Test, ReportsEventsInDocumentOrder)
{
  EXPECT_EQ(events_of(GetParam().document, GetParam().with_text), GetParam().expected);
}

// Both suites use this padding to push the rest of a document beyond the first read chunk.
const std::string padding(20000, ' ');

INSTANTIATE_TEST_SUITE_P(Documents, Expat_Reader_Test, testing::Values(
    Events_Case{"attributes_in_order", "<a x=\"1\" y=\"&lt;2&gt;\"><b/></a>", false,
        "<a x=1 y=<2>\n<b\n>b\n>a\n"},
    Events_Case{"text_only_with_a_handler", "<a>hi<b/></a>", true, "<a\n'hi'\n<b\n>b\n>a\n"},
    Events_Case{"text_dropped_without_a_handler", "<a>hi<b/></a>", false, "<a\n<b\n>b\n>a\n"},
    // Larger than one read chunk, with an element across the chunk border.
    Events_Case{"document_over_several_chunks",
        "<a>" + std::string(8180, ' ') + "<element-across-the-border k=\"v\"/>" + padding + "<c/></a>", false,
        "<a\n<element-across-the-border k=v\n>element-across-the-border\n<c\n>c\n>a\n"}));

struct Error_Case
{
  const char* label;
  std::string document;
  std::string expected_message;
};

std::ostream& operator<<(std::ostream& out, const Error_Case& c) { return out << c.label; }

class Expat_Reader_Error_Test : public testing::TestWithParam<Error_Case> {};

TEST_P(Expat_Reader_Error_Test, ThrowsWithLineAndReason)
{
  try
  {
    // Reaching the next line means nothing was thrown, which fails the case; an exception of any
    // other type escapes and is reported by gtest.
    events_of(GetParam().document, false);
    ADD_FAILURE() << "no error";
  }
  catch (const Xml_Read_Error& error)
  {
    EXPECT_EQ(std::string(error.what()), GetParam().expected_message);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, Expat_Reader_Error_Test, testing::Values(
    Error_Case{"unclosed_at_end", "<a>\n<b>\n</b>\n", "Parse error at line 4:\nno element found"},
    Error_Case{"error_after_the_first_chunk", "<a>" + padding + "\n\n<b></c></a>",
        "Parse error at line 3:\nmismatched tag"},
    Error_Case{"bad_entity", "<a x=\"&nope;\"/>", "Parse error at line 1:\nundefined entity"}));

}  // namespace
