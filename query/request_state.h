#ifndef TESSEL_QUERY_REQUEST_STATE_H
#define TESSEL_QUERY_REQUEST_STATE_H

// The process-wide state of the one request a process answers: the parsed
// top-level statements, the installed error output and the area usage
// flags. A Request_Scope sets it up and clears it again, so that nothing
// outlives the request it belongs to.

#include <string>
#include <utility>
#include <vector>

class Error_Output;
class Statement;

// A syntax error of the request text.
class Parse_Error {
 public:
  explicit Parse_Error(std::string message) : message(std::move(message)) {}
  std::string message;
};

// Stops the request after an error that was already reported.
class Exit_Error {
 public:
  explicit Exit_Error(std::string message = "") : message(std::move(message)) {}
  std::string message;
};

// 0 current data only, 1 with metadata, 2 with metadata and history.
enum meta_modes { only_data = 0, keep_meta = 1, keep_attic = 2 };

// The top-level statements of the parsed request, in order. The factory
// that made them takes them off again when it goes.
std::vector<Statement*>& get_statement_stack();

meta_modes get_uses_meta_data();

// 0 no area access, 1 read the area files, 2 read and write them.
int determine_area_level(Error_Output* error_output, int area_level);

// Installs the error output of a request and starts from an empty state;
// on leaving, clears the state and puts the previous error output back.
class Request_Scope {
 public:
  explicit Request_Scope(Error_Output* error_output);
  ~Request_Scope();
  Request_Scope(const Request_Scope&) = delete;
  Request_Scope& operator=(const Request_Scope&) = delete;

 private:
  Error_Output* previous_error_output_;
};

#endif
