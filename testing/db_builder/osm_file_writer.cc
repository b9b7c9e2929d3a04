/*
 * Writes Osm_Data as an OSM file through osmium; osmium picks the format from the path. Nodes,
 * ways and relations are built in vector order into a buffer. Each object is built in its own
 * scope, so its builders finish before the buffer commits it. Once more than 4 MiB are committed,
 * the buffer goes to the writer and a fresh 1 MiB buffer replaces it. Whatever remains is written
 * at the end. The header declares multiple object versions, so history data is allowed.
 */
#include "testing/db_builder/osm_file_writer.h"

#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/memory/buffer.hpp>

#include "storage/index_types.h"
#include "storage/timestamp.h"

namespace tessel::db_builder {

namespace {

// Converts the packed timestamp back through its text form for osmium. The user name goes through
// the builder, not the object.
template <typename Builder>
void set_info(Builder& builder, const Version_Info& info) {
  auto& object = builder.object();
  object.set_id(osmium::object_id_type(info.id));
  object.set_version(info.version);
  object.set_timestamp(osmium::Timestamp(Timestamp(info.timestamp).str()));
  object.set_changeset(info.changeset);
  object.set_uid(info.user_id);
  object.set_visible(info.visible);
  builder.set_user(info.user);
}

template <typename Builder>
void add_tags(Builder& builder, const Tag_List& tags) {
  osmium::builder::TagListBuilder tag_builder(builder);
  for (const auto& tag : tags) tag_builder.add_tag(tag.first, tag.second);
}

// 1 maps to node and 2 to way; any other value becomes relation.
osmium::item_type member_type(uint32_t type) {
  if (type == 1) return osmium::item_type::node;
  if (type == 2) return osmium::item_type::way;
  return osmium::item_type::relation;
}

}  // namespace

void write_osm_file(const Osm_Data& data, const std::string& path) {
  osmium::io::Header header;
  header.set("generator", "tessel synthetic data");
  header.set_has_multiple_object_versions(true);
  osmium::io::Writer writer(path, header, osmium::io::overwrite::allow);
  osmium::memory::Buffer buffer(1 << 20, osmium::memory::Buffer::auto_grow::yes);
  // The threshold 1 << 22 is 4194304 bytes. auto_grow lets a single large object exceed the
  // initial 1 MiB.
  auto flush_if_full = [&]() {
    if (buffer.committed() > (1 << 22)) {
      writer(std::move(buffer));
      buffer = osmium::memory::Buffer(1 << 20, osmium::memory::Buffer::auto_grow::yes);
    }
  };
  for (const Node_Version& node : data.nodes) {
    {
      osmium::builder::NodeBuilder builder(buffer);
      set_info(builder, node);
      // Deleted versions are written without a location.
      if (node.visible) {
        // Degrees come from the storage's own coordinate encoding. osmium::Location takes
        // longitude first.
        const Quad_Coord coord = encode_coord(node.ilat, node.ulon);
        builder.object().set_location(osmium::Location(decode_lon(coord), decode_lat(coord)));
      }
      add_tags(builder, node.tags);
    }
    buffer.commit();
    flush_if_full();
  }
  for (const Way_Version& way : data.ways) {
    {
      osmium::builder::WayBuilder builder(buffer);
      set_info(builder, way);
      {
        osmium::builder::WayNodeListBuilder nodes(builder);
        for (uint64_t nd : way.nds) nodes.add_node_ref(osmium::object_id_type(nd));
      }
      add_tags(builder, way.tags);
    }
    buffer.commit();
    flush_if_full();
  }
  for (const Relation_Version& relation : data.relations) {
    {
      osmium::builder::RelationBuilder builder(buffer);
      set_info(builder, relation);
      {
        osmium::builder::RelationMemberListBuilder members(builder);
        for (const Member& member : relation.members)
          members.add_member(member_type(member.type), osmium::object_id_type(member.ref),
                             member.role);
      }
      add_tags(builder, relation.tags);
    }
    buffer.commit();
    flush_if_full();
  }
  // Hands over the last buffer, possibly empty, then closes the writer.
  writer(std::move(buffer));
  writer.close();
}

}  // namespace tessel::db_builder
