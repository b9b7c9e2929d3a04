// The parts of a log record that do not touch the socket, kept apart so the
// record text can be checked without a collector.
#pragma once

#include <string>

#include "revarozur/common/json_text.h"

namespace revarozur {

// Context members taken from the environment when the client starts.
JsonObject log_context_from_environment();

// Lowest level echoed on standard output, from LOGPRINT.
int log_print_level_from_environment();

// The JSON text of one record.
std::string log_record_json(const JsonObject& ctx, int levelnum, const char* filename,
                            int lineno, const char* func, const std::string& msg,
                            double created);

}  // namespace revarozur
