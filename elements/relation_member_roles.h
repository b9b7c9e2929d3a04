#ifndef TESSEL_ELEMENTS_RELATION_MEMBER_ROLES_H
#define TESSEL_ELEMENTS_RELATION_MEMBER_ROLES_H

// Role names of relation members by role id, read once per process from the
// role file of the database, and the lookup of a role id by name.

#include <cstdint>
#include <map>
#include <string>

#include "storage/block_backend.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"

inline const std::map<uint32_t, std::string>& relation_member_roles(Transaction& transaction) {
  static std::map<uint32_t, std::string> roles;
  if (roles.empty()) {
    Block_Backend<Uint32_Index, String_Object> roles_file(
        transaction.data_index(osm_base_settings().RELATION_ROLES));
    for (auto it = roles_file.begin_flat(); it != roles_file.end_flat(); ++it)
      roles[it.index().value] = it.object().value;
  }
  return roles;
}

// The answer for a role name that no member carries.
constexpr uint32_t UNKNOWN_ROLE_ID = 0xFFFFFFFFu;

// The smallest role id named `role`; UNKNOWN_ROLE_ID when none is.
inline uint32_t determine_role_id(Transaction& transaction, const std::string& role) {
  for (const auto& entry : relation_member_roles(transaction))
    if (entry.second == role) return entry.first;
  return UNKNOWN_ROLE_ID;
}

#endif
