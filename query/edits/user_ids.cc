/*
 * Resolves the users of a user clause: an id read from text, the ids that belong to given names,
 * and the node and way index ranges read from the stored index of each user's edits.
 */
#include "query/edits/user_ids.h"

#include <cctype>
#include <limits>

#include "storage/block_backend.h"
#include "storage/settings.h"

namespace tessel::edits {

std::optional<uint32_t> read_user_id(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  uint64_t value = 0;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    value = value * 10 + uint64_t(text[pos] - '0');
    // Checking after every digit keeps the 64-bit value from wrapping: "4294967296" fails on its
    // last digit, while "4294967295" passes.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  // Only "-0" survives a minus sign; "-5" gives nothing.
  if (negative && value != 0) return std::nullopt;
  return uint32_t(value);
}

std::set<Uint32_Index> ids_of_user_names(const std::set<std::string>& names,
                                         const std::map<uint32_t, std::string>& users) {
  std::set<Uint32_Index> ids;
  if (names.empty()) return ids;
  for (const auto& [id, name] : users)
    if (names.count(name)) ids.insert(Uint32_Index(id));
  return ids;
}

void user_ranges(const std::set<Uint32_Index>& users, Transaction& transaction,
                 Node_Ranges& node_ranges, Way_Ranges& way_ranges) {
  Block_Backend<Uint32_Index, Uint31_Index> edits(
      transaction.data_index(meta_settings().USER_INDICES));
  for (auto it = edits.begin_discrete(users.begin(), users.end()); !(it == edits.end_discrete());
       ++it) {
    const uint32_t index = it.object().value;
    // For example, index 0x00012300 has the top bit clear, so nodes get [0x00012300, 0x00012400)
    // and ways get the same span.
    if (!(index & 0x80000000u)) {
      // A tile: nodes there, and ways and relations that lie in it.
      node_ranges.emplace(Uint32_Index(index), Uint32_Index(index + 0x100));
      way_ranges.emplace(Uint31_Index(index), Uint31_Index(index + 0x100));
    } else if (index & 0xFFu) {
      way_ranges.emplace(Uint31_Index(index), Uint31_Index(index + 1));
    } else {
      way_ranges.emplace(Uint31_Index(index), Uint31_Index(index + 0x100));
    }
  }
}

}  // namespace tessel::edits
