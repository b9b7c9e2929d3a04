/*
 * Reads an OSM file with osmium, after check_osm_input has screened it, into Osm_Data with one
 * record per element version. Collecting_Handler appends versions in file order. It refuses ids,
 * way node counts and visible node positions that the storage cannot hold. read_osm_file wraps
 * library errors in Input_Error with the path. It then sorts each kind by id and version, and
 * takes the data timestamp from the header's replication timestamp or, failing that, from the
 * newest version.
 */
#include "testing/db_builder/osm_file_reader.h"

#include <algorithm>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "storage/element_records.h"
#include "testing/db_builder/osm_input_check.h"
#include "storage/index_types.h"
#include "storage/timestamp.h"

namespace tessel::db_builder {

namespace {

// Node ids from 2^42 on lie beyond the last block a map file can have.
constexpr uint64_t kMaxNodeId = (uint64_t(1) << 42) - 1;
// Way and relation ids are limited to 32 bits.
constexpr uint64_t kMaxWayOrRelationId = 0xFFFFFFFFu;
// A stored way counts its nodes in 16 bits.
constexpr size_t kMaxWayNodes = 0xFFFF;

// An invalid timestamp packs to 0. A valid one goes through its ISO text into the storage's own
// Timestamp parser.
uint64_t pack_time(const osmium::Timestamp& time) {
  if (!time.valid()) return 0;
  return Timestamp::parse(time.to_iso());
}

// Refuses zero and negative ids as well as ids above the limit. For nodes, 2^42 - 1 passes and
// 2^42 is refused.
void check_id(int64_t id, uint64_t limit, const char* kind) {
  if (id <= 0 || uint64_t(id) > limit)
    throw Input_Error(std::string(kind) + " id out of range: " + std::to_string(id));
}

// Tags are sorted as pairs, by key and then by value. A key that appears twice keeps both entries.
void fill_info(const osmium::OSMObject& object, Version_Info& info) {
  info.id = uint64_t(object.id());
  info.version = object.version();
  info.timestamp = pack_time(object.timestamp());
  info.changeset = static_cast<uint32_t>(object.changeset());
  info.user_id = object.uid();
  info.user = object.user();
  info.visible = object.visible();
  for (const osmium::Tag& tag : object.tags()) info.tags.emplace_back(tag.key(), tag.value());
  std::sort(info.tags.begin(), info.tags.end());
}

class Collecting_Handler : public osmium::handler::Handler {
 public:
  explicit Collecting_Handler(Osm_Data& data) : data(data) {}

  // Only visible versions need a position. Deleted versions keep ilat and ulon at 0.
  void node(const osmium::Node& node) {
    check_id(node.id(), kMaxNodeId, "node");
    Node_Version version;
    fill_info(node, version);
    if (node.visible()) {
      const osmium::Location location = node.location();
      if (!location.valid())
        throw Input_Error("node " + std::to_string(node.id()) + " has no valid position");
      version.ilat = ilat(location.lat());
      version.ulon = ulon(location.lon());
    }
    data.nodes.push_back(std::move(version));
  }

  void way(const osmium::Way& way) {
    check_id(way.id(), kMaxWayOrRelationId, "way");
    Way_Version version;
    fill_info(way, version);
    for (const osmium::NodeRef& ref : way.nodes()) {
      check_id(ref.ref(), kMaxNodeId, "way node");
      version.nds.push_back(uint64_t(ref.ref()));
    }
    // Checked after all refs are collected. A way of 65535 nodes passes; one of 65536 is refused.
    if (version.nds.size() > kMaxWayNodes)
      throw Input_Error("way " + std::to_string(way.id()) + " has more than 65535 nodes");
    data.ways.push_back(std::move(version));
  }

  void relation(const osmium::Relation& relation) {
    check_id(relation.id(), kMaxWayOrRelationId, "relation");
    Relation_Version version;
    fill_info(relation, version);
    for (const osmium::RelationMember& member : relation.members()) {
      Member entry;
      // Any type other than node or way is stored as a relation member.
      switch (member.type()) {
        case osmium::item_type::node:
          entry.type = Relation_Entry::NODE;
          check_id(member.ref(), kMaxNodeId, "member node");
          break;
        case osmium::item_type::way:
          entry.type = Relation_Entry::WAY;
          check_id(member.ref(), kMaxWayOrRelationId, "member way");
          break;
        default:
          entry.type = Relation_Entry::RELATION;
          check_id(member.ref(), kMaxWayOrRelationId, "member relation");
          break;
      }
      entry.ref = uint64_t(member.ref());
      entry.role = member.role();
      version.members.push_back(std::move(entry));
    }
    data.relations.push_back(std::move(version));
  }

 private:
  Osm_Data& data;
};

// Returns 0 for an empty vector, so a kind without versions never raises the maximum.
template <typename Version>
uint64_t newest(const std::vector<Version>& versions) {
  uint64_t result = 0;
  for (const Version& version : versions) result = std::max(result, version.timestamp);
  return result;
}

}  // namespace

void Osm_Data::sort() {
  // stable_sort keeps versions with equal id and version in their file order.
  auto by_id_and_version = [](const Version_Info& lhs, const Version_Info& rhs) {
    if (lhs.id != rhs.id) return lhs.id < rhs.id;
    return lhs.version < rhs.version;
  };
  std::stable_sort(nodes.begin(), nodes.end(), by_id_and_version);
  std::stable_sort(ways.begin(), ways.end(), by_id_and_version);
  std::stable_sort(relations.begin(), relations.end(), by_id_and_version);
}

Osm_Data read_osm_file(const std::string& path) {
  Osm_Data data;
  check_osm_input(path);
  try {
    osmium::io::Reader reader(path, osmium::osm_entity_bits::nwr);
    const osmium::io::Header header = reader.header();
    Collecting_Handler handler(data);
    osmium::apply(reader, handler);
    reader.close();
    // A missing header entry gives an empty string, which leaves the timestamp at 0 for the
    // fallback below.
    const std::string replication = header.get("osmosis_replication_timestamp");
    data.data_timestamp = replication.empty() ? 0 : Timestamp::parse(replication);
  } catch (const Input_Error&) {
    throw;
  } catch (const std::exception& error) {
    throw Input_Error(path + ": " + error.what());
  }
  data.sort();
  // If every version timestamp is also 0, the data timestamp stays 0.
  if (data.data_timestamp == 0)
    data.data_timestamp =
        std::max({newest(data.nodes), newest(data.ways), newest(data.relations)});
  return data;
}

}  // namespace tessel::db_builder
