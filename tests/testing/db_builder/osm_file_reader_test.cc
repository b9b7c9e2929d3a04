// Outside files: what the reader takes from a well-formed file, and a clear
// error for files it cannot take.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/storage/temp_dir.h"

namespace {

using namespace tessel::db_builder;

std::string write_text(const Temp_Dir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

std::string osm(const std::string& body) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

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

std::string way_with_nodes(size_t count) {
  std::string way = "<way id=\"1\" version=\"1\">";
  for (size_t i = 0; i < count; ++i) way += "<nd ref=\"1\"/>";
  return way + "</way>\n";
}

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
        Bad_File{"UnknownFormat", "data.unknown", osm("")}),
    [](const ::testing::TestParamInfo<Bad_File>& info) { return std::string(info.param.name); });

TEST(Osm_File_Reader, MissingFileIsAnInputError) {
  EXPECT_THROW(read_osm_file("/nonexistent/map.osm"), Input_Error);
}

}  // namespace
