#include "testing/db_builder/database_content.h"

#include <algorithm>

#include "elements/index_arith.h"
#include "testing/db_builder/record_timeline.h"

namespace tessel::db_builder {

namespace {

constexpr uint64_t kNow = Timestamp::NOW;
// Attic map value of an element whose versions lie under several indexes.
constexpr uint32_t kSeveralIndexes = 0xFF;

Quad_Coord coord_of(const Node_Version& node) { return encode_coord(node.ilat, node.ulon); }

bool is_compound(uint32_t index) { return index & 0x80000000u; }

// The first version of `id` in `all`, or where it would be.
template <typename Version>
typename std::vector<Version>::const_iterator first_version(const std::vector<Version>& all,
                                                            uint64_t id) {
  return std::lower_bound(all.begin(), all.end(), id,
                          [](const Version& version, uint64_t value) { return version.id < value; });
}

// Position in `all` of the version of `id` valid at time t: the newest one
// made at or before t, or the oldest when all are younger. npos when the id
// is unknown.
template <typename Version>
size_t version_at(const std::vector<Version>& all, uint64_t id, uint64_t t) {
  auto it = first_version(all, id);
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

  bool operator==(const Way_Place& rhs) const {
    return index == rhs.index && geometry == rhs.geometry;
  }
};

// Where a relation version lies and what it stores besides its members.
struct Relation_Place {
  uint32_t index = 0;
  std::vector<Uint31_Index> node_idxs;
  std::vector<Uint31_Index> way_idxs;

  bool operator==(const Relation_Place& rhs) const {
    return index == rhs.index && node_idxs == rhs.node_idxs && way_idxs == rhs.way_idxs;
  }
};

// Runs of an element's spans that share version, visibility and coarse
// index: the tag records of one run are the same.
struct Tag_Run {
  size_t version = 0;
  bool visible = true;
  bool placed = false;  // false for a deletion before any visible version
  uint32_t index = 0;   // where a deletion is filed: where last seen
  uint64_t end = kNow;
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

  // Time at which the version at `pos` stops standing: when the next
  // version of its element is made, or now for the newest.
  template <typename Version>
  static uint64_t end_of(const std::vector<Version>& all, size_t pos) {
    const bool newest = pos + 1 == all.size() || all[pos + 1].id != all[pos].id;
    return newest ? kNow : all[pos + 1].timestamp;
  }

  // Appends the time of every version of element `id` but its first: an
  // element counts as standing where its first version stands also before
  // that version is made, so the first one changes nothing.
  template <typename Version>
  static void add_change_times(const std::vector<Version>& all, uint64_t id,
                               std::vector<uint64_t>& times) {
    auto it = first_version(all, id);
    if (it == all.end() || it->id != id) return;
    for (++it; it != all.end() && it->id == id; ++it) times.push_back(it->timestamp);
  }

  const Node_Version* node_at(uint64_t id, uint64_t t) const {
    const size_t pos = version_at(data.nodes, id, t);
    if (pos == std::string::npos || !data.nodes[pos].visible) return nullptr;
    return &data.nodes[pos];
  }

  const Way_Place* way_at(uint64_t id, uint64_t t) const {
    const size_t pos = version_at(data.ways, id, t);
    if (pos == std::string::npos || !data.ways[pos].visible) return nullptr;
    return &place_at(way_places[pos], t);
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

  Way_Place place_way(const Way_Version& way, uint64_t t) const {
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
    Way_Place place;
    place.index = calc_index(tiles);
    // Readers locate the nodes of a way at a compound index through its
    // stored positions; a way with unknown nodes can store none.
    if (is_compound(place.index) && complete) place.geometry = std::move(geometry);
    return place;
  }

  void place_ways() {
    way_places.resize(data.ways.size());
    for (size_t pos = 0; pos < data.ways.size(); ++pos) {
      const Way_Version& way = data.ways[pos];
      if (!way.visible) continue;
      std::vector<uint64_t> times;
      for (uint64_t nd : way.nds) add_change_times(data.nodes, nd, times);
      way_places[pos] = places_over_time<Way_Place>(
          way.timestamp, end_of(data.ways, pos), std::move(times),
          [this, &way](uint64_t t) { return place_way(way, t); });
    }
  }

  Relation_Place place_relation(const Relation_Version& relation, uint64_t t) const {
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
        if (const Way_Place* way = way_at(member.ref, t)) {
          member_indexes.push_back(way->index);
          way_idxs.insert(Uint31_Index(way->index));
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

  // The places of the relation version at `pos`: its members' nodes and
  // ways may move or change while it stands.
  std::vector<Placed<Relation_Place>> relation_places(size_t pos) const {
    const Relation_Version& relation = data.relations[pos];
    std::vector<uint64_t> times;
    for (const Member& member : relation.members) {
      if (member.type == Relation_Entry::NODE) {
        add_change_times(data.nodes, member.ref, times);
      } else if (member.type == Relation_Entry::WAY) {
        add_change_times(data.ways, member.ref, times);
        for (auto it = first_version(data.ways, member.ref); it != data.ways.end() && it->id == member.ref; ++it) {
          const auto& places = way_places[size_t(it - data.ways.begin())];
          for (size_t j = 1; j < places.size(); ++j) times.push_back(places[j].start);
        }
      }
    }
    return places_over_time<Relation_Place>(
        relation.timestamp, end_of(data.relations, pos), std::move(times),
        [this, &relation](uint64_t t) { return place_relation(relation, t); });
  }

  // The spans of the element whose versions start at `first`: one per
  // placed stretch of a visible version, one per deletion.
  template <typename Version, typename Place>
  static std::vector<Span> spans_of(const Version* versions, size_t count,
                                    const std::vector<Placed<Place>>* places,
                                    std::vector<const Place*>& span_places) {
    std::vector<Span> spans;
    for (size_t k = 0; k < count; ++k) {
      if (!versions[k].visible) {
        spans.push_back(Span{k, versions[k].timestamp, false, 0});
        span_places.push_back(nullptr);
        continue;
      }
      for (const Placed<Place>& placed : places[k]) {
        spans.push_back(Span{k, placed.start, true, placed.place.index});
        span_places.push_back(&placed.place);
      }
    }
    return spans;
  }

  void add_node(size_t first, size_t count) {
    std::vector<Span> spans;
    for (size_t k = 0; k < count; ++k) {
      const Node_Version& node = data.nodes[first + k];
      spans.push_back(Span{k, node.timestamp, node.visible,
                           node.visible ? coord_of(node).upper_word : 0});
    }
    auto skeleton = [this, first](size_t k) {
      const Node_Version& node = data.nodes[first + k];
      return Node_Skeleton(Uint64(node.id), coord_of(node).lower_word);
    };
    add_versions(content.nodes, node_keys, &data.nodes[first], count, spans, skeleton,
                 [&skeleton](size_t k, uint64_t expiry) {
                   return Attic<Node_Skeleton>(skeleton(k), expiry);
                 });
  }

  void add_way(size_t first, size_t count) {
    std::vector<const Way_Place*> span_places;
    const std::vector<Span> spans =
        spans_of(&data.ways[first], count, &way_places[first], span_places);
    auto skeleton = [this, first, &spans, &span_places](size_t i) {
      const Way_Version& way = data.ways[first + spans[i].version];
      std::vector<Uint64> nds;
      for (uint64_t nd : way.nds) nds.emplace_back(nd);
      return Way_Skeleton(Uint32_Index(way.id), std::move(nds), span_places[i]->geometry);
    };
    add_versions(content.ways, way_keys, &data.ways[first], count, spans, skeleton,
                 [&skeleton](size_t i, uint64_t expiry) {
                   const Way_Skeleton way = skeleton(i);
                   Way_Delta delta;
                   delta.id = way.id;
                   delta.full = true;
                   for (size_t j = 0; j < way.nds.size(); ++j)
                     delta.nds_added.emplace_back(uint32_t(j), way.nds[j]);
                   for (size_t j = 0; j < way.geometry.size(); ++j)
                     delta.geom_added.emplace_back(uint32_t(j), way.geometry[j]);
                   return Attic<Way_Delta>(std::move(delta), expiry);
                 });
  }

  void add_relation(size_t first, size_t count) {
    std::vector<std::vector<Placed<Relation_Place>>> places(count);
    for (size_t k = 0; k < count; ++k)
      if (data.relations[first + k].visible) places[k] = relation_places(first + k);
    std::vector<const Relation_Place*> span_places;
    const std::vector<Span> spans =
        spans_of(&data.relations[first], count, places.data(), span_places);
    auto skeleton = [this, first, &spans, &span_places](size_t i) {
      const Relation_Version& relation = data.relations[first + spans[i].version];
      std::vector<Relation_Entry> members;
      for (const Member& member : relation.members)
        members.emplace_back(Uint64(member.ref), member.type, role_ids.at(member.role));
      return Relation_Skeleton(Uint32_Index(relation.id), std::move(members),
                               span_places[i]->node_idxs, span_places[i]->way_idxs);
    };
    add_versions(content.relations, relation_keys, &data.relations[first], count, spans,
                 skeleton, [&skeleton](size_t i, uint64_t expiry) {
                   const Relation_Skeleton relation = skeleton(i);
                   Relation_Delta delta;
                   delta.id = relation.id;
                   delta.full = true;
                   for (size_t j = 0; j < relation.members.size(); ++j)
                     delta.members_added.emplace_back(uint32_t(j), relation.members[j]);
                   for (size_t j = 0; j < relation.node_idxs.size(); ++j)
                     delta.node_idxs_added.emplace_back(uint32_t(j), relation.node_idxs[j]);
                   for (size_t j = 0; j < relation.way_idxs.size(); ++j)
                     delta.way_idxs_added.emplace_back(uint32_t(j), relation.way_idxs[j]);
                   return Attic<Relation_Delta>(std::move(delta), expiry);
                 });
  }

  // Writes every version of one element: `versions` are its `count`
  // versions, `spans` the stretches over which its record stays the same.
  // `make_current` and `make_attic` make the record of a span.
  template <typename Files, typename Version, typename Make_Current, typename Make_Attic>
  void add_versions(Files& files, std::set<std::string>& keys, const Version* versions,
                    size_t count, const std::vector<Span>& spans, Make_Current make_current,
                    Make_Attic make_attic) {
    using Id = typename Files::Id;
    using Index = typename decltype(files.current)::key_type;
    const Id id(versions[0].id);
    for (size_t k = 0; k < count; ++k)
      for (const auto& tag : versions[k].tags) keys.insert(tag.first);

    // Every version and every change of the record between versions.
    for (size_t i = 0; i < spans.size(); ++i) {
      const uint32_t previous = i > 0 && spans[i - 1].visible ? spans[i - 1].index : 0;
      files.changelog[Timestamp(spans[i].start)].insert(
          Change_Entry<Id>(previous, spans[i].visible ? spans[i].index : 0, id));
    }

    const bool is_current = spans.back().visible;
    const std::vector<std::pair<uint32_t, uint64_t>> meta_places =
        add_meta(files, versions, count, spans, is_current);

    std::set<uint32_t> attic_indexes;
    for (size_t i = 0; i < spans.size(); ++i) {
      const Span& span = spans[i];
      if (!span.visible) continue;
      if (i + 1 < spans.size()) {
        files.attic[Uint31_Index(span.index)].insert(make_attic(i, spans[i + 1].start));
        attic_indexes.insert(span.index);
      }
      if (i > 0 && came_back(spans, meta_places, i))
        files.undeleted[Uint31_Index(span.index)].insert(Attic<Id>(id, span.start));
    }

    const std::vector<Tag_Run> runs = tag_runs(spans);
    for (size_t r = 0; r + 1 < runs.size(); ++r)
      if (runs[r].placed) add_attic_tags(files, id, versions, runs, r);

    if (is_current) {
      const uint32_t index = spans.back().index;
      files.current[Index(index)].insert(make_current(spans.size() - 1));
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

  // Files the metadata of each version under every index where its record
  // lies while it stands, so that readers of each of those indexes know
  // when the version was made; a deletion is filed where the element was
  // last seen. Returns every (index, version time) filed.
  template <typename Files, typename Version>
  std::vector<std::pair<uint32_t, uint64_t>> add_meta(Files& files, const Version* versions,
                                                      size_t count, const std::vector<Span>& spans,
                                                      bool is_current) {
    using Id = typename Files::Id;
    std::vector<std::pair<uint32_t, uint64_t>> filed;
    bool any_visible = false;
    uint32_t last_seen = 0;
    size_t i = 0;
    for (size_t k = 0; k < count; ++k) {
      const Version& version = versions[k];
      std::set<uint32_t> indexes;
      for (; i < spans.size() && spans[i].version == k; ++i) {
        if (!spans[i].visible) continue;
        indexes.insert(spans[i].index);
        any_visible = true;
        last_seen = spans[i].index;
      }
      if (!version.visible && any_visible) indexes.insert(last_seen);
      const OSM_Element_Metadata_Skeleton<Id> meta(Id(version.id), version.version,
                                                   version.timestamp, version.changeset,
                                                   version.user_id);
      for (uint32_t index : indexes) {
        if (is_current && k + 1 == count && index == spans.back().index)
          files.meta[Uint31_Index(index)].insert(meta);
        else
          files.meta_attic[Uint31_Index(index)].insert(meta);
        note_user(version, index);
        filed.emplace_back(index, version.timestamp);
      }
    }
    return filed;
  }

  // True when span i stands at an index where the element was filed before
  // and it was deleted or elsewhere just before: readers of that index must
  // learn that it was not there in between.
  static bool came_back(const std::vector<Span>& spans,
                        const std::vector<std::pair<uint32_t, uint64_t>>& meta_places, size_t i) {
    if (spans[i - 1].visible && spans[i - 1].index == spans[i].index) return false;
    for (const auto& filed : meta_places)
      if (filed.first == spans[i].index && filed.second < spans[i].start) return true;
    return false;
  }

  static std::vector<Tag_Run> tag_runs(const std::vector<Span>& spans) {
    std::vector<Tag_Run> runs;
    bool any_visible = false;
    uint32_t last_seen = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      const Span& span = spans[i];
      if (span.visible) {
        any_visible = true;
        last_seen = span.index;
      }
      const bool joins = !runs.empty() && runs.back().version == span.version &&
                         runs.back().visible && span.visible &&
                         coarse_index(runs.back().index) == coarse_index(span.index);
      if (!joins) runs.push_back(Tag_Run{span.version, span.visible, any_visible, last_seen, kNow});
      if (i + 1 < spans.size()) runs.back().end = spans[i + 1].start;
    }
    return runs;
  }

  // Tags of tag run r, valid until its end. A historic tag entry holds for
  // every older run up to the next entry of its key, so each run lists all
  // its tags and marks with the void value the keys it lacks that a newer
  // run has; a deletion lacks every key.
  template <typename Files, typename Version>
  static void add_attic_tags(Files& files, const typename Files::Id& id, const Version* versions,
                             const std::vector<Tag_Run>& runs, size_t r) {
    using Id = typename Files::Id;
    const Tag_Run& run = runs[r];
    const Version& version = versions[run.version];
    const uint32_t coarse = coarse_index(run.index);
    std::set<std::string> own_keys;
    if (run.visible)
      for (const auto& tag : version.tags) own_keys.insert(tag.first);
    std::set<std::string> later_local;
    std::set<std::string> later_global;
    for (size_t j = r + 1; j < runs.size(); ++j) {
      if (!runs[j].visible) continue;
      for (const auto& tag : versions[runs[j].version].tags) {
        if (own_keys.count(tag.first)) continue;
        later_global.insert(tag.first);
        if (coarse_index(runs[j].index) == coarse) later_local.insert(tag.first);
      }
    }
    const Attic<Id> local_object(id, run.end);
    const Attic<Tag_Object_Global<Id>> global_object(
        Tag_Object_Global<Id>(Uint32_Index(coarse), id), run.end);
    if (run.visible) {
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
  std::vector<std::vector<Placed<Way_Place>>> way_places;  // per way version; none if deleted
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
