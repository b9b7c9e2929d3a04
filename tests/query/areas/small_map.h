#ifndef TESSEL_TESTS_QUERY_AREAS_SMALL_MAP_H
#define TESSEL_TESTS_QUERY_AREAS_SMALL_MAP_H

// A 0.001 degree square building (way 10), a multipolygon (relation 20)
// of a large square (way 11) with a hole (way 12), an open street (way 13)
// and a closed way whose node 99 is not in the data (way 14).
inline const char* const SMALL_MAP = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
  <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.0" lon="20.0"/>
  <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.0" lon="20.001"/>
  <node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.001" lon="20.001"/>
  <node id="4" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.001" lon="20.0"/>
  <node id="5" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.0005" lon="20.0005"/>
  <node id="6" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.0" lon="20.0005"/>
  <node id="7" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.002" lon="20.0005"/>
  <node id="11" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.0" lon="21.0"/>
  <node id="12" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.0" lon="21.3"/>
  <node id="13" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.3" lon="21.3"/>
  <node id="14" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.3" lon="21.0"/>
  <node id="15" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.1" lon="21.1"/>
  <node id="16" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.1" lon="21.2"/>
  <node id="17" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.2" lon="21.2"/>
  <node id="18" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.2" lon="21.1"/>
  <node id="19" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.15" lon="21.15"/>
  <node id="21" version="1" timestamp="2020-01-01T00:00:00Z" lat="11.05" lon="21.05"/>
  <way id="10" version="1" timestamp="2020-01-01T00:00:00Z">
    <nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="1"/>
    <tag k="building" v="yes"/><tag k="name" v="Hall"/>
  </way>
  <way id="11" version="1" timestamp="2020-01-01T00:00:00Z">
    <nd ref="11"/><nd ref="12"/><nd ref="13"/><nd ref="14"/><nd ref="11"/>
  </way>
  <way id="12" version="1" timestamp="2020-01-01T00:00:00Z">
    <nd ref="15"/><nd ref="16"/><nd ref="17"/><nd ref="18"/><nd ref="15"/>
  </way>
  <way id="13" version="1" timestamp="2020-01-01T00:00:00Z">
    <nd ref="6"/><nd ref="7"/>
    <tag k="name" v="Street"/>
  </way>
  <way id="14" version="1" timestamp="2020-01-01T00:00:00Z">
    <nd ref="1"/><nd ref="2"/><nd ref="99"/><nd ref="1"/>
    <tag k="name" v="Broken"/>
  </way>
  <relation id="20" version="1" timestamp="2020-01-01T00:00:00Z">
    <member type="way" ref="11" role="outer"/>
    <member type="way" ref="12" role="inner"/>
    <tag k="type" v="multipolygon"/><tag k="landuse" v="forest"/>
  </relation>
</osm>
)";

#endif
