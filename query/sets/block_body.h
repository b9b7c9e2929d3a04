#ifndef TESSEL_QUERY_SETS_BLOCK_BODY_H
#define TESSEL_QUERY_SETS_BLOCK_BODY_H

// The ordered substatements of a block statement and the ways the block
// statements print them.

#include <string>
#include <vector>

class Statement;
class Resource_Manager;

// Substatements are owned by the factory, never by the block.
using Block_Body = std::vector<Statement*>;

// "newer" only means something inside a query: refused with a static error
// reported by `parent`. True when the statement may join the body.
bool accept_in_block(Statement& parent, Statement* child);

void execute_all(const Block_Body& body, Resource_Manager& rman);

// Each child's XML form, one level deeper.
std::string dump_body_xml(const Block_Body& body, const std::string& indent);
// Each child's compact form, run together.
std::string dump_body_compact(const Block_Body& body, const std::string& indent);
// Each child's pretty form on its own line, one level deeper, then the
// closing text at the start of a line.
std::string dump_body_pretty(const Block_Body& body, const std::string& indent,
                             const std::string& closing);

// The input and output names of a loop in the compact form: "." and the
// input, "->." and the output, each left out when it is the default "_".
std::string loop_names_ql(const std::string& input, const std::string& output);

// A set name as an XML attribute: blank, name, "=" and the escaped value in
// quotes; nothing when the value is the default "_".
std::string xml_name_attribute(const std::string& attribute, const std::string& value);

#endif
