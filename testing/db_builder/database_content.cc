#include "testing/db_builder/database_content.h"

#include <algorithm>

#include "elements/index_arith.h"

namespace tessel::db_builder {

namespace {

constexpr uint64_t kNow = Timestamp::NOW;
// Attic map value of an element whose versions lie under several indexes.
constexpr uint32_t kSeveralIndexes = 0xFF;

Quad_Coord coord_of(const Node_Version& node) { return encode_coord(node.ilat, node.ulon); }

bool is_compound(uint32_t index) { return index & 0x80000000u; }

// Position in `all` of the version of `id` valid at time t: the newest one
// made at or before t, or the oldest when all are younger. npos when the id
// is unknown.
template <typename Version>
size_t version_at(const std::vector<Version>& all, uint64_t id, uint64_t t) {
  auto it = std::lower_bound(all.begin(), all.end(), id,
                             [](const Version& version, uint64_t value) { return version.id < value; });
  if (it == all.end() || it->id != id) return std::string::npos;
  auto chosen = it;
  for (auto next = it; next != all.end() && next->id == id && next->timestamp <= t; ++next)
    chosen = next;
  return size_t(chosen - all.begin());
}

// Where a way version lies and what it stores.
struct Way_Place {
  uint32_t index = 0;
  std::vector<Quad_Coord> geometry;  // empty unless the way needs it
};

// Where a relation version lies.
struct Relation_Place {
  uint32_t index = 0;
  std::vector<Uint31_Index> node_idxs;
  std::vector<Uint31_Index> way_idxs;
};

class Content_Builder {
 public:
  Content_Builder(const Osm_Data& data, Database_Content& content) : data(data), content(content) {}

  void run() {
    assign_role_ids();
    place_ways();
    for_each_element(data.nodes, [this](size_t first, size_t count) { add_node(first, count); });
    for_each_element(data.ways, [this](size_t first, size_t count) { add_way(first, count); });
    for_each_element(data.relations,
                     [this](size_t first, size_t count) { add_relation(first, count); });
    finish_keys(node_keys, content.nodes.keys);
    finish_keys(way_keys, content.ways.keys);
    finish_keys(relation_keys, content.relations.keys);
    finish_users();
    content.data_timestamp = data.data_timestamp;
  }

 private:
  template <typename Version, typename Function>
  static void for_each_element(const std::vector<Version>& all, Function function) {
    size_t first = 0;
    while (first < all.size()) {
      size_t end = first + 1;
      while (end < all.size() && all[end].id == all[first].id) ++end;
      function(first, end - first);
      first = end;
    }
  }

  // Time at which the positions of a version's members are taken: its own
  // time, or now for the newest version of an element.
  template <typename Version>
  static uint64_t placement_time(const std::vector<Version>& all, size_t pos) {
    const bool newest = pos + 1 == all.size() || all[pos + 1].id != all[pos].id;
    return newest ? kNow : all[pos].timestamp;
  }

  const Node_Version* node_at(uint64_t id, uint64_t t) const {
    const size_t pos = version_at(data.nodes, id, t);
    if (pos == std::string::npos || !data.nodes[pos].visible) return nullptr;
    return &data.nodes[pos];
  }

  void assign_role_ids() {
    std::set<std::string> roles;
    for (const Relation_Version& relation : data.relations)
      for (const Member& member : relation.members) roles.insert(member.role);
    uint32_t next = 0;
    for (const std::string& role : roles) {
      role_ids[role] = next;
      content.relation_roles[Uint32_Index(next)].insert(String_Object(role));
      ++next;
    }
  }

  void place_ways() {
    way_places.resize(data.ways.size());
    for (size_t pos = 0; pos < data.ways.size(); ++pos) {
      const Way_Version& way = data.ways[pos];
      if (!way.visible) continue;
      const uint64_t t = placement_time(data.ways, pos);
      std::vector<uint32_t> tiles;
      std::vector<Quad_Coord> geometry;
      bool complete = true;
      for (uint64_t nd : way.nds) {
        const Node_Version* node = node_at(nd, t);
        if (!node) {
          complete = false;
          continue;
        }
        const Quad_Coord coord = coord_of(*node);
        tiles.push_back(coord.upper_word);
        geometry.push_back(coord);
      }
      Way_Place& place = way_places[pos];
      place.index = calc_index(tiles);
      // Readers locate the nodes of a way at a compound index through its
      // stored positions; a way with unknown nodes can store none.
      if (is_compound(place.index) && complete) place.geometry = std::move(geometry);
    }
  }

  Relation_Place place_relation(size_t pos) const {
    const Relation_Version& relation = data.relations[pos];
    const uint64_t t = placement_time(data.relations, pos);
    std::vector<uint32_t> member_indexes;
    std::set<Uint31_Index> node_idxs;
    std::set<Uint31_Index> way_idxs;
    for (const Member& member : relation.members) {
      if (member.type == Relation_Entry::NODE) {
        if (const Node_Version* node = node_at(member.ref, t)) {
          const uint32_t tile = coord_of(*node).upper_word;
          member_indexes.push_back(tile);
          node_idxs.insert(Uint31_Index(tile));
        }
      } else if (member.type == Relation_Entry::WAY) {
        const size_t way_pos = version_at(data.ways, member.ref, t);
        if (way_pos != std::string::npos && data.ways[way_pos].visible) {
          const uint32_t index = way_places[way_pos].index;
          member_indexes.push_back(index);
          way_idxs.insert(Uint31_Index(index));
        }
      }
    }
    Relation_Place place;
    place.index = calc_index(member_indexes);
    if (is_compound(place.index)) {
      place.node_idxs.assign(node_idxs.begin(), node_idxs.end());
      place.way_idxs.assign(way_idxs.begin(), way_idxs.end());
    }
    return place;
  }

  void add_node(size_t first, size_t count) {
    std::vector<uint32_t> indexes(count);
    for (size_t k = 0; k < count; ++k)
      indexes[k] = data.nodes[first + k].visible ? coord_of(data.nodes[first + k]).upper_word : 0;
    auto skeleton = [this, first](size_t k) {
      const Node_Version& node = data.nodes[first + k];
      return Node_Skeleton(Uint64(node.id), coord_of(node).lower_word);
    };
    add_versions(content.nodes, node_keys, &data.nodes[first], count, indexes, skeleton,
                 [&skeleton](size_t k, uint64_t expiry) {
                   return Attic<Node_Skeleton>(skeleton(k), expiry);
                 });
  }

  void add_way(size_t first, size_t count) {
    std::vector<uint32_t> indexes(count);
    for (size_t k = 0; k < count; ++k) indexes[k] = way_places[first + k].index;
    auto skeleton = [this, first](size_t k) {
      const Way_Version& way = data.ways[first + k];
      std::vector<Uint64> nds;
      for (uint64_t nd : way.nds) nds.emplace_back(nd);
      return Way_Skeleton(Uint32_Index(way.id), std::move(nds), way_places[first + k].geometry);
    };
    add_versions(content.ways, way_keys, &data.ways[first], count, indexes, skeleton,
                 [&skeleton](size_t k, uint64_t expiry) {
                   const Way_Skeleton way = skeleton(k);
                   Way_Delta delta;
                   delta.id = way.id;
                   delta.full = true;
                   for (size_t i = 0; i < way.nds.size(); ++i)
                     delta.nds_added.emplace_back(uint32_t(i), way.nds[i]);
                   for (size_t i = 0; i < way.geometry.size(); ++i)
                     delta.geom_added.emplace_back(uint32_t(i), way.geometry[i]);
                   return Attic<Way_Delta>(std::move(delta), expiry);
                 });
  }

  void add_relation(size_t first, size_t count) {
    std::vector<Relation_Place> places(count);
    std::vector<uint32_t> indexes(count);
    for (size_t k = 0; k < count; ++k) {
      if (!data.relations[first + k].visible) continue;
      places[k] = place_relation(first + k);
      indexes[k] = places[k].index;
    }
    auto skeleton = [this, first, &places](size_t k) {
      const Relation_Version& relation = data.relations[first + k];
      std::vector<Relation_Entry> members;
      for (const Member& member : relation.members)
        members.emplace_back(Uint64(member.ref), member.type, role_ids.at(member.role));
      return Relation_Skeleton(Uint32_Index(relation.id), std::move(members), places[k].node_idxs,
                               places[k].way_idxs);
    };
    add_versions(content.relations, relation_keys, &data.relations[first], count, indexes,
                 skeleton, [&skeleton](size_t k, uint64_t expiry) {
                   const Relation_Skeleton relation = skeleton(k);
                   Relation_Delta delta;
                   delta.id = relation.id;
                   delta.full = true;
                   for (size_t i = 0; i < relation.members.size(); ++i)
                     delta.members_added.emplace_back(uint32_t(i), relation.members[i]);
                   for (size_t i = 0; i < relation.node_idxs.size(); ++i)
                     delta.node_idxs_added.emplace_back(uint32_t(i), relation.node_idxs[i]);
                   for (size_t i = 0; i < relation.way_idxs.size(); ++i)
                     delta.way_idxs_added.emplace_back(uint32_t(i), relation.way_idxs[i]);
                   return Attic<Relation_Delta>(std::move(delta), expiry);
                 });
  }

  // Writes every version of one element: `versions` are its `count`
  // versions, `indexes` the index of each visible one.
  template <typename Files, typename Version, typename Make_Current, typename Make_Attic>
  void add_versions(Files& files, std::set<std::string>& keys, const Version* versions,
                    size_t count, const std::vector<uint32_t>& indexes, Make_Current make_current,
                    Make_Attic make_attic) {
    using Id = typename Files::Id;
    using Index = typename decltype(files.current)::key_type;
    const Id id(versions[0].id);

    std::set<uint32_t> attic_indexes;
    bool any_visible = false;
    uint32_t last_visible_index = 0;
    for (size_t k = 0; k < count; ++k) {
      const Version& version = versions[k];
      const bool newest = k + 1 == count;
      for (const auto& tag : version.tags) keys.insert(tag.first);

      const uint32_t previous = k > 0 && versions[k - 1].visible ? indexes[k - 1] : 0;
      files.changelog[Timestamp(version.timestamp)].insert(
          Change_Entry<Id>(previous, version.visible ? indexes[k] : 0, id));

      // A deletion is filed where the element was last seen.
      const bool placed = version.visible || any_visible;
      const uint32_t here = version.visible ? indexes[k] : last_visible_index;
      if (placed) {
        const OSM_Element_Metadata_Skeleton<Id> meta(id, version.version, version.timestamp,
                                                     version.changeset, version.user_id);
        if (newest && version.visible)
          files.meta[Uint31_Index(here)].insert(meta);
        else
          files.meta_attic[Uint31_Index(here)].insert(meta);
        note_user(version, here);
      }

      if (!newest && placed) {
        const uint64_t expiry = versions[k + 1].timestamp;
        if (version.visible) {
          files.attic[Uint31_Index(here)].insert(make_attic(k, expiry));
          attic_indexes.insert(here);
        }
        add_attic_tags(files, id, versions, count, indexes, k, here, expiry);
      }

      if (version.visible) {
        if (k > 0 && came_back(versions, indexes, k))
          files.undeleted[Uint31_Index(here)].insert(Attic<Id>(id, version.timestamp));
        any_visible = true;
        last_visible_index = here;
      }
    }

    if (versions[count - 1].visible) {
      const uint32_t index = indexes[count - 1];
      files.current[Index(index)].insert(make_current(count - 1));
      files.current_map.emplace_back(id, Index(index));
      const uint32_t coarse = coarse_index(index);
      for (const auto& tag : versions[count - 1].tags) {
        files.tags_local[Tag_Index_Local(coarse, tag.first, tag.second)].insert(id);
        files.tags_global[Tag_Index_Global(tag.first, tag.second)].insert(
            Tag_Object_Global<Id>(Uint32_Index(coarse), id));
      }
    }
    if (attic_indexes.size() == 1) {
      files.attic_map.emplace_back(id, Index(*attic_indexes.begin()));
    } else if (attic_indexes.size() > 1) {
      files.attic_map.emplace_back(id, Index(kSeveralIndexes));
      for (uint32_t index : attic_indexes) files.attic_indexes[id].insert(Index(index));
    }
  }

  // True when version k stands again at an index where an older version
  // stood, after the element was deleted or elsewhere in between.
  template <typename Version>
  static bool came_back(const Version* versions, const std::vector<uint32_t>& indexes, size_t k) {
    if (versions[k - 1].visible && indexes[k - 1] == indexes[k]) return false;
    for (size_t j = 0; j + 1 < k; ++j)
      if (versions[j].visible && indexes[j] == indexes[k]) return true;
    return false;
  }

  // Tags of version k, valid until `expiry`. A historic tag entry holds for
  // every older version up to the next entry of its key, so each version
  // lists all its tags and marks with the void value the keys it lacks that
  // a newer version has; a deletion lacks every key.
  template <typename Files, typename Version>
  static void add_attic_tags(Files& files, const typename Files::Id& id, const Version* versions,
                             size_t count, const std::vector<uint32_t>& indexes, size_t k,
                             uint32_t here, uint64_t expiry) {
    using Id = typename Files::Id;
    const Version& version = versions[k];
    const uint32_t coarse = coarse_index(here);
    std::set<std::string> own_keys;
    if (version.visible)
      for (const auto& tag : version.tags) own_keys.insert(tag.first);
    std::set<std::string> later_local;
    std::set<std::string> later_global;
    for (size_t j = k + 1; j < count; ++j) {
      if (!versions[j].visible) continue;
      for (const auto& tag : versions[j].tags) {
        if (own_keys.count(tag.first)) continue;
        later_global.insert(tag.first);
        if (coarse_index(indexes[j]) == coarse) later_local.insert(tag.first);
      }
    }
    const Attic<Id> local_object(id, expiry);
    const Attic<Tag_Object_Global<Id>> global_object(
        Tag_Object_Global<Id>(Uint32_Index(coarse), id), expiry);
    if (version.visible) {
      for (const auto& tag : version.tags) {
        files.tags_local_attic[Tag_Index_Local(coarse, tag.first, tag.second)].insert(local_object);
        files.tags_global_attic[Tag_Index_Global(tag.first, tag.second)].insert(global_object);
      }
      for (const std::string& key : later_local)
        files.tags_local_attic[Tag_Index_Local(coarse, key, void_tag_value())].insert(local_object);
    }
    for (const std::string& key : later_global)
      files.tags_global_attic[Tag_Index_Global(key, void_tag_value())].insert(global_object);
  }

  void note_user(const Version_Info& version, uint32_t index) {
    if (version.user_id == 0) return;
    auto& name = user_names[version.user_id];
    if (version.timestamp >= name.first) name = {version.timestamp, version.user};
    content.user_indices[Uint32_Index(version.user_id)].insert(Uint31_Index(index));
  }

  void finish_users() {
    for (const auto& entry : user_names)
      content.users[Uint32_Index(entry.first)].insert(User_Data(entry.first, entry.second.second));
  }

  static void finish_keys(const std::set<std::string>& keys, Batch<Uint32_Index, String_Object>& batch) {
    uint32_t next = 0;
    for (const std::string& key : keys) batch[Uint32_Index(next++)].insert(String_Object(key));
  }

  const Osm_Data& data;
  Database_Content& content;
  std::vector<Way_Place> way_places;
  std::map<std::string, uint32_t> role_ids;
  std::set<std::string> node_keys;
  std::set<std::string> way_keys;
  std::set<std::string> relation_keys;
  std::map<uint32_t, std::pair<uint64_t, std::string>> user_names;
};

}  // namespace

Database_Content compute_database_content(const Osm_Data& data) {
  Database_Content content;
  Content_Builder(data, content).run();
  return content;
}

}  // namespace tessel::db_builder
