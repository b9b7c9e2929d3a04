/*
 * Decides from the first non-blank character whether a request is XML or the compact syntax, then
 * either builds statements for execution or prints the request in a chosen notation. XML input
 * goes through expat in Script_Parser. Its handlers push a node for each start tag and attach it
 * to its parent at the end tag, together with the character data that came before it. For
 * execution, that stack is the global one from get_statement_stack; for dumps, it holds dump nodes
 * that are printed and then freed. Compact input goes to the map_ql_entry functions.
 */
#include "language/request_parser.h"

#include <expat.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "language/map_ql_entry.h"
#include "language/statement_dump.h"
#include "query/error_output.h"
#include "query/osm_script_statement.h"
#include "query/statement_factory.h"
#include "storage/types.h"

namespace {

// Texts are fed to expat in pieces of this size, which keeps each length within int. For example,
// 20000 bytes go as 8191, 8191 and 3618, and only the last piece is marked final.
constexpr int chunk_size = 8191;

// The element depth at which statements are refused: the root element is
// not a statement, so its children count as depth 0, as in the compact
// notation, and both notations share one limit.
constexpr std::size_t max_statement_depth = 1024;

// One XML parse over expat. Element handlers build the statements (or the
// dump nodes) and wire children to parents when their end tags are read.
template <typename Node, typename Node_Factory>
class Script_Parser {
 public:
  Script_Parser(Node_Factory& factory, std::vector<Node*>& stack)
      : parser_(XML_ParserCreate(nullptr)), factory_(factory), stack_(stack) {
    if (!parser_)
      throw Parse_Error("Couldn't allocate memory for parser.");
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &Script_Parser::start, &Script_Parser::end);
    XML_SetCharacterDataHandler(parser_.get(), &Script_Parser::character_data);
  }

  void parse(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size(); pos += chunk_size) {
      const std::size_t length = std::min<std::size_t>(chunk_size, text.size() - pos);
      const bool final = pos + length >= text.size();
      const XML_Status status =
          XML_Parse(parser_.get(), text.data() + pos, static_cast<int>(length), final);
      // A failure inside a handler stops expat; it is passed on from here so
      // that no exception crosses the C library.
      if (pending_)
        std::rethrow_exception(pending_);
      // The pending exception is checked first because a handler failure stops expat with an error
      // status, which would otherwise replace the original message.
      if (status == XML_STATUS_ERROR)
        throw Parse_Error(XML_ErrorString(XML_GetErrorCode(parser_.get())));
    }
  }

  // Gives the line for each new statement and, after a failure, the line of the parse error.
  int current_line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser_.get())); }

 private:
  struct Parser_Free {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
  };

  template <typename Action>
  static void guarded(void* data, Action action) {
    auto* self = static_cast<Script_Parser*>(data);
    // Once one handler has failed, later callbacks do nothing, so only the first exception is
    // kept.
    if (self->pending_)
      return;
    try {
      action(*self);
    } catch (...) {
      self->pending_ = std::current_exception();
      XML_StopParser(self->parser_.get(), XML_FALSE);
    }
  }

  static void start(void* data, const char* element, const char** attributes) {
    guarded(data, [&](Script_Parser& self) { self.on_start(element, attributes); });
  }

  static void end(void* data, const char* element) {
    guarded(data, [&](Script_Parser& self) { self.on_end(element); });
  }

  static void character_data(void* data, const char* text, int length) {
    guarded(data, [&](Script_Parser& self) { self.text_.append(text, length); });
  }

  void on_start(const char* element, const char** attributes) {
    // The check runs before the push: with the root and 1024 nested elements open, the next start
    // tag is refused.
    if (stack_.size() > max_statement_depth)
      throw Parse_Error("Nesting of statements is limited to " +
                        std::to_string(max_statement_depth - 1) + " levels");
    const int line = current_line();
    stack_.push_back(factory_.create_statement(element, line, convert_c_pairs(attributes)));
    // The character data read so far is the text that comes before this child in its parent. It is
    // saved and then cleared so the child collects its own text.
    text_stack_.push_back(text_);
    text_.clear();
  }

  void on_end(const char*) {
    // A closing child receives its trailing text and is attached to its parent with the text saved
    // when it started. The root's end only receives its final text, and the root stays on the
    // stack.
    if (stack_.size() >= 2) {
      Node* ending = stack_.back();
      stack_.pop_back();
      if (ending) {
        attach_final_text(ending);
        if (stack_.back())
          stack_.back()->add_statement(ending, text_stack_.back());
        else
          orphan(ending);
      }
      text_stack_.pop_back();
    } else if (stack_.size() == 1 && stack_.back()) {
      attach_final_text(stack_.back());
    }
  }

  // The overload is chosen by node type: statements keep their final text, and dump nodes drop it.
  void attach_final_text(Statement* statement) {
    statement->add_final_text(text_);
    text_.clear();
  }
  void attach_final_text(Statement_Dump*) { text_.clear(); }

  // Statements stay with their factory; a dump node without a parent would
  // otherwise be lost.
  void orphan(Statement*) {}
  void orphan(Statement_Dump* node) { delete node; }

  std::unique_ptr<XML_ParserStruct, Parser_Free> parser_;
  Node_Factory& factory_;
  std::vector<Node*>& stack_;
  std::vector<std::string> text_stack_;
  std::string text_;
  // The first exception a handler threw; parse rethrows it after XML_Parse returns.
  std::exception_ptr pending_;
};

std::string error_text(const File_Error& e) {
  // Produces a message of the form "open: <errno> <strerror text> <filename> <origin>".
  return "open: " + std::to_string(e.error_number) + " " + std::strerror(e.error_number) + " " +
         e.filename + " " + e.origin;
}

// Runs one XML parse and reports its failures; true when the parse ran to
// its end.
template <typename Node, typename Node_Factory>
bool run_xml_parse(Node_Factory& factory, std::vector<Node*>& stack, const std::string& xml_raw,
                   Error_Output* error_output) {
  Script_Parser<Node, Node_Factory> parser(factory, stack);
  // Exceptions of other types pass on to the caller.
  try {
    parser.parse(xml_raw);
  } catch (const Parse_Error& e) {
    if (error_output)
      error_output->add_parse_error(e.message, parser.current_line());
    return false;
  } catch (const File_Error& e) {
    if (error_output)
      error_output->runtime_error(error_text(e));
    return false;
  }
  return true;
}

void dump_xml_request(Statement::Factory& stmt_factory, const std::string& xml_raw,
                      Error_Output* error_output, Debug_Level debug_level) {
  Statement_Dump::Factory dump_factory(stmt_factory);
  std::vector<Statement_Dump*> dump_stack;
  const bool complete = run_xml_parse(dump_factory, dump_stack, xml_raw, error_output);
  // Every node on the stack is a root of its own tree after a failed parse.
  std::vector<std::unique_ptr<Statement_Dump>> roots(dump_stack.begin(), dump_stack.end());
  // The unique pointers own every stack entry whether or not the parse completed, so all nodes are
  // freed on return. Nothing is printed after an incomplete parse.
  if (!complete)
    return;
  for (const auto& root : roots) {
    if (!root)
      continue;
    // Pretty notation is the fallback for any other level. Compact and bbox output get a trailing
    // newline.
    if (debug_level == parser_dump_xml)
      std::cout << root->dump_xml();
    else if (debug_level == parser_dump_compact_map_ql)
      std::cout << root->dump_compact_map_ql(stmt_factory) << "\n";
    else if (debug_level == parser_dump_bbox_map_ql)
      std::cout << root->dump_bbox_map_ql(stmt_factory) << "\n";
    else
      std::cout << root->dump_pretty_map_ql(stmt_factory);
  }
}

}  // namespace

bool parse_and_validate(Statement::Factory& stmt_factory, Parsed_Query& global_settings,
                        const std::string& xml_raw, Error_Output* error_output,
                        Debug_Level debug_level) {
  // Encoding errors already on display stop the request before any parse.
  if (error_output && error_output->display_encoding_errors())
    return false;

  std::size_t pos = 0;
  // For example, "  <osm-script>" stops at pos 2 and is parsed as XML. Text that is empty or
  // entirely blank goes to the compact branches.
  while (pos < xml_raw.size() && std::isspace(static_cast<unsigned char>(xml_raw[pos])))
    ++pos;

  if (pos < xml_raw.size() && xml_raw[pos] == '<') {
    // In execute mode, statements go onto the global stack. The run's outcome is read from
    // error_output below.
    if (debug_level != parser_execute)
      dump_xml_request(stmt_factory, xml_raw, error_output, debug_level);
    else
      run_xml_parse(stmt_factory, get_statement_stack(), xml_raw, error_output);
  } else if (debug_level == parser_execute) {
    parse_and_validate_map_ql(stmt_factory, xml_raw, error_output, global_settings);
  } else if (debug_level == parser_dump_xml) {
    parse_and_dump_xml_from_map_ql(stmt_factory, xml_raw, error_output, global_settings);
  } else if (debug_level == parser_dump_pretty_map_ql) {
    parse_and_dump_pretty_from_map_ql(stmt_factory, xml_raw, error_output, global_settings);
  } else if (debug_level == parser_dump_compact_map_ql) {
    parse_and_dump_compact_from_map_ql(stmt_factory, xml_raw, error_output, global_settings);
  } else {
    parse_and_dump_bbox_from_map_ql(stmt_factory, xml_raw, error_output, global_settings);
  }

  // The first stack entry is the root. If it is an Osm_Script_Statement, it is given the factory.
  if (debug_level == parser_execute && !get_statement_stack().empty()) {
    if (auto* root = dynamic_cast<Osm_Script_Statement*>(get_statement_stack().front()))
      root->set_factory(&stmt_factory);
  }

  // Without an error output, the parse always counts as successful. Otherwise, displayed parse
  // errors or static errors make it fail.
  if (!error_output)
    return true;
  if (error_output->display_parse_errors())
    return false;
  return !error_output->display_static_errors();
}
