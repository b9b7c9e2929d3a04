// The table of known parameter keys and their clear flags.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

const std::unordered_map<std::string, uint32_t>& params_key_table();
