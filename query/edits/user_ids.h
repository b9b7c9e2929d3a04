#ifndef TESSEL_QUERY_EDITS_USER_IDS_H
#define TESSEL_QUERY_EDITS_USER_IDS_H

// Users of a user clause: ids read from request text, ids of user names,
// and the index ranges where users have edited.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "storage/index_types.h"
#include "storage/transaction.h"

namespace tessel::edits {

using Node_Ranges = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Way_Ranges = std::set<std::pair<Uint31_Index, Uint31_Index>>;

// The decimal number at the start of `text` (white space and a sign may
// lead; no digits read as 0). Nothing when it does not fit into 32 bits:
// cut to its low bits it would name another user.
std::optional<uint32_t> read_user_id(const std::string& text);

// The ids of the users with exactly these names among `users` (id to
// name); unknown names add nothing.
std::set<Uint32_Index> ids_of_user_names(const std::set<std::string>& names,
                                         const std::map<uint32_t, std::string>& users);

// The ranges of the indexes where these users have edited: a tile for nodes
// and for ways and relations alike, a compound index for ways and
// relations only.
void user_ranges(const std::set<Uint32_Index>& users, Transaction& transaction,
                 Node_Ranges& node_ranges, Way_Ranges& way_ranges);

}  // namespace tessel::edits

#endif
