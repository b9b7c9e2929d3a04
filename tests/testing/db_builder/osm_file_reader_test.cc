// Outside files: what the reader takes from a well-formed file, and a clear
// error for files it cannot take.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <protozero/pbf_writer.hpp>
#include <string>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/storage/temp_dir.h"

namespace {

using namespace tessel::db_builder;

// Writes the text into a file of that name in the temporary directory and returns its path; the
// stream is a temporary, so it is closed before the path is returned.
std::string write_text(const Temp_Dir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

// Wraps the body in an XML declaration and an osm root of version 0.6; an empty body gives a root
// with no elements.
std::string osm(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

// The file lists version 2 of node 7 before version 1, and the tags of version 1 as b before a, so
// the checks below prove reordering rather than file order.
TEST(Osm_File_Reader, TakesVersionsTagsAndMembers) {
  Temp_Dir dir;
  const std::string path = write_text(
      dir, "small.osh",
      osm("<node id=\"7\" version=\"2\" timestamp=\"2021-03-04T05:06:07Z\" uid=\"3\" user=\"ann\" "
          "changeset=\"9\" visible=\"false\"/>\n"
          "<node id=\"7\" version=\"1\" timestamp=\"2021-01-01T00:00:00Z\" uid=\"3\" user=\"ann\" "
          "changeset=\"8\" lat=\"43.7\" lon=\"-7.4\"><tag k=\"b\" v=\"2\"/><tag k=\"a\" v=\"1\"/></node>\n"
          "<way id=\"4\" version=\"1\" timestamp=\"2021-01-01T00:00:00Z\"><nd ref=\"7\"/><nd ref=\"7\"/></way>\n"
          "<relation id=\"5\" version=\"1\" timestamp=\"2021-01-01T00:00:00Z\">"
          "<member type=\"way\" ref=\"4\" role=\"outer\"/><member type=\"relation\" ref=\"5\" role=\"\"/>"
          "</relation>\n"));
  const Osm_Data data = read_osm_file(path);
  ASSERT_EQ(data.nodes.size(), 2u);
  // Versions come out in version order, whatever the file's order.
  EXPECT_EQ(data.nodes[0].version, 1u);
  EXPECT_TRUE(data.nodes[0].visible);
  // Coordinates are compared through the same ilat and ulon conversions, so the test holds
  // whatever scale they use.
  EXPECT_EQ(data.nodes[0].ilat, ilat(43.7));
  EXPECT_EQ(data.nodes[0].ulon, ulon(-7.4));
  const Tag_List sorted_tags = {{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(data.nodes[0].tags, sorted_tags);
  EXPECT_FALSE(data.nodes[1].visible);
  EXPECT_EQ(data.nodes[1].timestamp, Timestamp(2021, 3, 4, 5, 6, 7).timestamp);
  EXPECT_EQ(data.nodes[1].user, "ann");
  ASSERT_EQ(data.ways.size(), 1u);
  EXPECT_EQ(data.ways[0].nds, (std::vector<uint64_t>{7, 7}));
  ASSERT_EQ(data.relations.size(), 1u);
  ASSERT_EQ(data.relations[0].members.size(), 2u);
  EXPECT_EQ(data.relations[0].members[0].type, Relation_Entry::WAY);
  EXPECT_EQ(data.relations[0].members[0].role, "outer");
  EXPECT_EQ(data.relations[0].members[1].type, Relation_Entry::RELATION);
  // Without a replication time in the header the newest version dates the data.
  EXPECT_EQ(data.data_timestamp, Timestamp(2021, 3, 4, 5, 6, 7).timestamp);
}

// Builds a way whose count refs all point to node 1; the refused long-way case asks for 65536 of
// them.
std::string way_with_nodes(size_t count) {
  std::string way = "<way id=\"1\" version=\"1\">";
  for (size_t i = 0; i < count; ++i) way += "<nd ref=\"1\"/>";
  return way + "</way>\n";
}

// A PBF file made here field by field: a header block and one data block.
// Without a type, the blob header leaves it out (a damaged header).
std::string pbf_blob(const std::string& type, const std::string& block) {
  std::string blob;
  // Field 1 of the blob carries the block as raw bytes, so the reader needs no decompression here.
  protozero::pbf_writer(blob).add_bytes(1, block);  // raw, uncompressed
  std::string header;
  {
    protozero::pbf_writer writer(header);
    // An empty type leaves field 1 out entirely rather than writing an empty string; the untyped
    // case below is made this way.
    if (!type.empty()) writer.add_string(1, type);
    // Field 3 gives the blob's length, which tells the reader where this blob ends and the next
    // size prefix begins.
    writer.add_int32(3, static_cast<int32_t>(blob.size()));
  }
  const uint32_t size = static_cast<uint32_t>(header.size());
  // The header length goes first as four bytes, most significant first; a 300-byte header, for
  // example, gives the bytes 0, 0, 1, 44.
  const char size_bytes[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
  return std::string(size_bytes, 4) + header + blob;
}

std::string pbf_file(const std::string& primitive_block) {
  std::string header_block;
  protozero::pbf_writer(header_block).add_string(4, "OsmSchema-V0.6");
  return pbf_blob("OSMHeader", header_block) + pbf_blob("OSMData", primitive_block);
}

// Settings for one generated primitive block; the refused cases below fill it with braces, which
// follow this field order.
struct Pbf_Block {
  std::vector<std::string> strings{""};
  int32_t granularity = 100;
  std::vector<int64_t> dense_ids;  // deltas; one node per id, at 0,0
  int64_t node_lat = 1;            // a plain node with id 1 and tag 1=2
};

// Writes the string table as field 1, then one primitive group as field 2 holding a plain node
// and, when ids are given, a dense node list, then the granularity as field 17.
std::string pbf_block(const Pbf_Block& b) {
  std::string block;
  protozero::pbf_writer writer(block);
  {
    protozero::pbf_writer table(writer, 1);
    for (const std::string& text : b.strings) table.add_bytes(1, text);
  }
  {
    protozero::pbf_writer group(writer, 2);
    {
      protozero::pbf_writer node(group, 1);
      node.add_sint64(1, 1);
      // Tags are written only when the table has at least three entries, so key index 1 and value
      // index 2 both exist; with the table "", name, x the node gets name=x.
      if (b.strings.size() > 2) {
        const uint32_t key = 1, value = 2;
        node.add_packed_uint32(2, &key, &key + 1);
        node.add_packed_uint32(3, &value, &value + 1);
      }
      node.add_sint64(8, b.node_lat);
      node.add_sint64(9, 1);
    }
    if (!b.dense_ids.empty()) {
      protozero::pbf_writer dense(group, 2);
      // Every dense node gets zero latitude and longitude deltas, while the ids are summed delta
      // by delta, so the ids max int64 then 1 add up past the int64 range.
      const std::vector<int64_t> zeros(b.dense_ids.size(), 0);
      dense.add_packed_sint64(1, b.dense_ids.begin(), b.dense_ids.end());
      dense.add_packed_sint64(8, zeros.begin(), zeros.end());
      dense.add_packed_sint64(9, zeros.begin(), zeros.end());
    }
  }
  writer.add_int32(17, b.granularity);
  return block;
}

TEST(Osm_File_Reader, TakesAGeneratedPbf) {
  Temp_Dir dir;
  Pbf_Block block;
  block.strings = {"", "name", "x"};
  block.node_lat = 437000000;  // 43.7 at the default granularity
  const Osm_Data data = read_osm_file(write_text(dir, "made.osm.pbf", pbf_file(pbf_block(block))));
  ASSERT_EQ(data.nodes.size(), 1u);
  EXPECT_EQ(data.nodes[0].ilat, ilat(43.7));
  EXPECT_EQ(data.nodes[0].tags, (Tag_List{{"name", "x"}}));
}

// name becomes the test's name through the lambda that ends the instantiation; file_name sets the
// ending the reader sees.
struct Bad_File {
  const char* name;
  std::string file_name;
  std::string text;
};

class Osm_File_Reader_Refuses : public ::testing::TestWithParam<Bad_File> {};

TEST_P(Osm_File_Reader_Refuses, WithAnInputError) {
  Temp_Dir dir;
  const std::string path = write_text(dir, GetParam().file_name, GetParam().text);
  EXPECT_THROW(read_osm_file(path), Input_Error);
}

// The 32-bit cases use 4294967296, 2 to the 32nd, one past the largest 32-bit id;
// PbfCoordinateOverflow multiplies a raw latitude of 2 to the 40th by a granularity just under 2
// to the 31st, near 2 to the 71st and past int64; the untyped case has no header blob, only one
// data blob with no type.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, Osm_File_Reader_Refuses,
    ::testing::Values(
        Bad_File{"TruncatedXml", "cut.osm", "<?xml version='1.0'?>\n<osm version=\"0.6\">\n<node id=\"1\" "},
        Bad_File{"NotXml", "text.osm", "this is no map data\n"},
        Bad_File{"DamagedPbf", "damaged.osm.pbf", std::string("\0\0\0\x0dgarbage", 12) + "rest"},
        Bad_File{"NegativeNodeId", "negative.osm",
                 osm("<node id=\"-1\" version=\"1\" lat=\"1\" lon=\"1\"/>\n")},
        Bad_File{"NodeWithoutPosition", "nopos.osm", osm("<node id=\"1\" version=\"1\"/>\n")},
        Bad_File{"NodeIdBeyondMapFiles", "bignode.osm",
                 osm("<node id=\"4398046511104\" version=\"1\" lat=\"1\" lon=\"1\"/>\n")},
        Bad_File{"WayWithTooManyNodes", "longway.osm", osm(way_with_nodes(65536))},
        Bad_File{"WayIdBeyond32Bits", "bigway.osm",
                 osm("<way id=\"4294967296\" version=\"1\"><nd ref=\"1\"/></way>\n")},
        Bad_File{"MemberWayIdBeyond32Bits", "bigmember.osm",
                 osm("<relation id=\"1\" version=\"1\"><member type=\"way\" ref=\"4294967296\" "
                     "role=\"\"/></relation>\n")},
        Bad_File{"UnknownFormat", "data.unknown", osm("")},
        // The map library would walk past its buffer (a zero byte inside a
        // string) or overflow its arithmetic (the rest).
        Bad_File{"PbfStringWithZeroByte", "zero.osm.pbf",
                 pbf_file(pbf_block({{"", std::string("k\0", 2), "v"}, 100, {}}))},
        Bad_File{"PbfCoordinateOverflow", "far.osm.pbf",
                 pbf_file(pbf_block({{""}, std::numeric_limits<int32_t>::max(), {}, int64_t(1) << 40}))},
        Bad_File{"PbfDenseIdDeltaOverflow", "ids.osm.pbf",
                 pbf_file(pbf_block({{""}, 100, {std::numeric_limits<int64_t>::max(), 1}}))},
        // The library would compare the missing type through a null pointer.
        Bad_File{"PbfBlobHeaderWithoutType", "untyped.osm.pbf",
                 pbf_blob("", pbf_block({{""}, 100, {}}))},
        Bad_File{"XmlCoordinateWithExponent", "exponent.osh",
                 osm("<node id=\"1\" version=\"1\" lat=\"1\" lon=\"-109.0773E91\"/>\n")}),
    [](const ::testing::TestParamInfo<Bad_File>& info) { return std::string(info.param.name); });

// A path whose directory does not exist must also raise Input_Error rather than give empty data.
TEST(Osm_File_Reader, MissingFileIsAnInputError) {
  EXPECT_THROW(read_osm_file("/nonexistent/map.osm"), Input_Error);
}

}  // namespace
