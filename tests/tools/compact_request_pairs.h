/*
 * Tables of compact requests, each beside the XML request that should mean the same, shared by the
 * extract test and the round-trip test. xml_request wraps a pair's xml and settings into a whole
 * osm-script request. The extract test runs both forms through the query program, compares their
 * output and also requires the printed text. The round-trip test dumps both forms in the compact
 * and pretty notations and compares the texts. Both tests skip a pair whose compact form draws an
 * error about an unrecognized statement or operator, so a table may hold requests the parser
 * cannot read yet.
 */
#ifndef TESSEL_TESTS_TOOLS_COMPACT_REQUEST_PAIRS_H
#define TESSEL_TESTS_TOOLS_COMPACT_REQUEST_PAIRS_H

// Compact requests beside their hand-written XML forms: tag filters,
// element types, print modes and the JSON format. Each pair must select and
// print the same, and the XML form must print back as the compact text.

#include <string>
#include <vector>

// One compact request with its XML counterpart; every field is a string literal, so the tables own
// no strings and can be inline constants shared by every test that includes this header.
struct Request_Pair {
  // A short label, shown through SCOPED_TRACE when a pair fails.
  const char* what;
  // Passed to the program as the request text and to the compact and pretty dumps.
  const char* compact;
  // Often split over several raw strings that the compiler joins; it is placed between the opening
  // and closing osm-script tags.
  const char* xml;        // the body of the osm-script element
  // Empty, or beginning with a space, since xml_request pastes it directly after the element name;
  // for example [timeout:25][maxsize:100000000] becomes timeout and element-limit here.
  const char* settings;   // the attributes of the osm-script element
  // Only the extract test searches its standard output for this; the history and edit tables go
  // only through the dump tests, so their empty texts are never searched. A request that may
  // select nothing uses the closing </osm> tag rather than an element.
  const char* printed;    // a text the output must hold, so that empty never passes
};

// Each filter spelling and its has-kv form: key alone, key and v, regv for a value pattern, regk
// for a key pattern, and case="ignore" for a trailing ,i. Negations add modv="not": [!name] drops
// v, while [name!] is written with regv=".*". An empty value, quoted or bare, becomes regv="^$".
// Blanks inside "! =" still read as one operator. rel and relation both give type="relation", and
// nw and nwr keep their own letters as the type.
inline const std::vector<Request_Pair> tag_filters = {
    {"key", "node[amenity];out;", R"(<query type="node"><has-kv k="amenity"/></query><print/>)",
     "", "<tag k=\"amenity\""},
    {"key=value", "node[amenity=restaurant];out;",
     R"(<query type="node"><has-kv k="amenity" v="restaurant"/></query><print/>)", "",
     "v=\"restaurant\""},
    {"value regex", "way[highway~\"^(primary|secondary)$\"];out;",
     R"(<query type="way"><has-kv k="highway" regv="^(primary|secondary)$"/></query><print/>)",
     "", "v=\"secondary\""},
    {"case-insensitive value regex", "node[name~\"^mon\",i];out;",
     R"(<query type="node"><has-kv k="name" regv="^mon" case="ignore"/></query><print/>)", "",
     "<node id="},
    {"key regex", "nwr[~\"^addr:\"~\"^[0-9]+$\"];out;",
     R"(<query type="nwr"><has-kv regk="^addr:" regv="^[0-9]+$"/></query><print/>)", "",
     "k=\"addr:housenumber\""},
    {"key regex without regard to case", "nwr[~\"^NAME:\"~\"^mona\",i];out;",
     R"(<query type="nwr"><has-kv regk="^NAME:" regv="^mona" case="ignore"/></query><print/>)",
     "", "k=\"name:"},
    {"negated value", "way[highway][highway!=residential];out;",
     R"(<query type="way"><has-kv k="highway"/><has-kv k="highway" v="residential" modv="not"/>)"
     R"(</query><print/>)",
     "", "k=\"highway\""},
    {"negated value with blanks", "way[highway][highway ! = residential];out;",
     R"(<query type="way"><has-kv k="highway"/><has-kv k="highway" v="residential" modv="not"/>)"
     R"(</query><print/>)",
     "", "k=\"highway\""},
    {"negated regex", "node[amenity][amenity!~\"^(bench|waste_basket)$\"];out;",
     R"(<query type="node"><has-kv k="amenity"/>)"
     R"(<has-kv k="amenity" regv="^(bench|waste_basket)$" modv="not"/></query><print/>)",
     "", "k=\"amenity\""},
    {"absent key", "way[building][!name];out;",
     R"(<query type="way"><has-kv k="building"/><has-kv k="name" modv="not"/></query><print/>)",
     "", "<way id="},
    {"absent key, other spelling", "way[building][name!];out;",
     R"(<query type="way"><has-kv k="building"/><has-kv k="name" regv=".*" modv="not"/>)"
     R"(</query><print/>)",
     "", "<way id="},
    {"empty value", "node[amenity][name=\"\"];out;",
     R"(<query type="node"><has-kv k="amenity"/><has-kv k="name" regv="^$"/></query><print/>)",
     "", "</osm>"},
    {"empty value, bare", "node[amenity][name=];out;",
     R"(<query type="node"><has-kv k="amenity"/><has-kv k="name" regv="^$"/></query><print/>)",
     "", "</osm>"},
    {"not the empty value", "node[amenity=cafe][name!=\"\"];out;",
     R"(<query type="node"><has-kv k="amenity" v="cafe"/><has-kv k="name" regv="^$" modv="not"/>)"
     R"(</query><print/>)",
     "", "v=\"cafe\""},
    {"several filters", "nwr[name][building=yes][\"addr:street\"~\"^Avenue\"];out;",
     R"(<query type="nwr"><has-kv k="name"/><has-kv k="building" v="yes"/>)"
     R"(<has-kv k="addr:street" regv="^Avenue"/></query><print/>)",
     "", "v=\"yes\""},
    {"quoted key and value", "node[\"name:fr\"='Monaco'];out;",
     R"(<query type="node"><has-kv k="name:fr" v="Monaco"/></query><print/>)", "", "Monaco"},
    {"relations", "rel[type=route];out;",
     R"(<query type="relation"><has-kv k="type" v="route"/></query><print/>)", "",
     "<relation id="},
    {"relations, long type word", "relation[type=multipolygon];out;",
     R"(<query type="relation"><has-kv k="type" v="multipolygon"/></query><print/>)", "",
     "<relation id="},
    {"nodes, ways and relations", "nwr[amenity=parking];out;",
     R"(<query type="nwr"><has-kv k="amenity" v="parking"/></query><print/>)", "", "<way id="},
    {"nodes and ways", "nw[leisure];out;",
     R"(<query type="nw"><has-kv k="leisure"/></query><print/>)", "", "k=\"leisure\""},
    {"a value nobody has", "nwr[amenity=\"no such value\"];out;",
     R"(<query type="nwr"><has-kv k="amenity" v="no such value"/></query><print/>)", "",
     "</osm>"},
};

// Out parameters and their print attributes: ids and skel become mode ids_only and skeleton; geom,
// bb and center become geometry full, bounds and center; qt becomes order quadtile; and a bare
// number becomes limit. In out ids meta geom qt 2 both ids and meta set the mode, and meta, the
// later one, is what the XML holds. The clip box lists south, west, north, east, so
// (43.73,7.41,43.74,7.43) gives s=43.73 w=7.41 n=43.74 e=7.43. A set named by ->.a becomes
// into="a", and .a out becomes from="a".
inline const std::vector<Request_Pair> print_modes = {
    {"ids", "way[highway=primary];out ids;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print mode="ids_only"/>)",
     "", "<way id="},
    {"skeleton", "way[highway=primary];out skel;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print mode="skeleton"/>)",
     "", "<nd ref="},
    {"body", "way[highway=primary];out body;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print mode="body"/>)", "",
     "<nd ref="},
    {"tags", "way[highway=primary];out tags;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print mode="tags"/>)", "",
     "<tag k="},
    {"meta", "way[highway=primary];out meta;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print mode="meta"/>)", "",
     "version="},
    {"count", "nwr[amenity];out count;",
     R"(<query type="nwr"><has-kv k="amenity"/></query><print mode="count"/>)", "",
     "<count id="},
    {"full geometry", "way[highway=primary];out geom;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print geometry="full"/>)",
     "", "lat="},
    {"bounds", "way[highway=primary];out bb;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query><print geometry="bounds"/>)",
     "", "<bounds "},
    {"center", "rel[type=multipolygon];out center;",
     R"(<query type="relation"><has-kv k="type" v="multipolygon"/></query>)"
     R"(<print geometry="center"/>)",
     "", "<center "},
    {"quadtile order", "node[amenity=cafe];out qt;",
     R"(<query type="node"><has-kv k="amenity" v="cafe"/></query><print order="quadtile"/>)",
     "", "<node id="},
    {"limit", "node[amenity];out 3;",
     R"(<query type="node"><has-kv k="amenity"/></query><print limit="3"/>)", "", "<node id="},
    {"several parameters, the last of a group wins", "way[highway=primary];out ids meta geom qt 2;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query>)"
     R"(<print mode="meta" geometry="full" order="quadtile" limit="2"/>)",
     "", "lat="},
    {"no ids", "node[amenity=cafe];out noids;",
     R"(<query type="node"><has-kv k="amenity" v="cafe"/></query><print ids="no"/>)", "",
     "<node"},
    {"clip box", "way[highway=primary];out geom (43.73,7.41,43.74,7.43);",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query>)"
     R"(<print geometry="full" s="43.73" w="7.41" n="43.74" e="7.43"/>)",
     "", "lat="},
    {"a named set", "node[amenity=cafe]->.a;.a out ids;",
     R"(<query type="node" into="a"><has-kv k="amenity" v="cafe"/></query>)"
     R"(<print from="a" mode="ids_only"/>)",
     "", "<node id="},
    {"settings that do not change the output", "[timeout:25][maxsize:100000000];node[amenity=cafe];out;",
     R"(<query type="node"><has-kv k="amenity" v="cafe"/></query><print/>)",
     R"( timeout="25" element-limit="100000000")", "<node id="},
};

// Requests with [out:json]: the setting moves to output="json" on the osm-script element, and
// several settings keep their order, so [out:json][timeout:10] gives output, then timeout. The
// printed texts are JSON keys and values in the output's own spacing, such as "type": "node" with
// one blank after the colon.
inline const std::vector<Request_Pair> json_format = {
    {"body", "[out:json];node[amenity=cafe];out;",
     R"(<query type="node"><has-kv k="amenity" v="cafe"/></query><print/>)",
     R"( output="json")", "\"type\": \"node\""},
    {"meta with geometry", "[out:json];way[highway=primary];out meta geom 3;",
     R"(<query type="way"><has-kv k="highway" v="primary"/></query>)"
     R"(<print mode="meta" geometry="full" limit="3"/>)",
     R"( output="json")", "\"geometry\""},
    {"count", "[out:json][timeout:10];nwr[shop];out count;",
     R"(<query type="nwr"><has-kv k="shop"/></query><print mode="count"/>)",
     R"( output="json" timeout="10")", "\"count\""},
    {"ids with bounds", "[out:json];rel[type=route];out ids bb;",
     R"(<query type="relation"><has-kv k="type" v="route"/></query>)"
     R"(<print mode="ids_only" geometry="bounds"/>)",
     R"( output="json")", "\"bounds\""},
};

// Statements that take an expression: the filter clause, if/else and for.
// They need literals and tag functions; until the program holds those, the
// tests leave these pairs out.
inline const std::vector<Request_Pair> expression_statements = {
    {"filter by a tag value", "node[amenity](if:t[\"cuisine\"]==\"pizza\");out;",
     R"(<query type="node"><has-kv k="amenity"/><filter><eval-equal>)"
     R"(<eval-value><eval-fixed v="cuisine"/></eval-value><eval-fixed v="pizza"/>)"
     R"(</eval-equal></filter></query><print/>)",
     "", "v=\"pizza\""},
    {"filter by a number and a tag", "node[amenity](if:number(t[\"capacity\"])>=10||is_tag(\"wheelchair\"));out;",
     R"(<query type="node"><has-kv k="amenity"/><filter><eval-or><eval-greater-equal>)"
     R"(<eval-number><eval-value><eval-fixed v="capacity"/></eval-value></eval-number>)"
     R"(<eval-fixed v="10"/></eval-greater-equal><eval-is-tag k="wheelchair"/></eval-or>)"
     R"(</filter></query><print/>)",
     "", "<node id="},
    {"if and else", "if(2>10){node[amenity=cafe];}else{node[amenity=bar];}out;",
     R"(<if><eval-greater><eval-fixed v="2"/><eval-fixed v="10"/></eval-greater>)"
     R"(<query type="node"><has-kv k="amenity" v="cafe"/></query><else/>)"
     R"(<query type="node"><has-kv k="amenity" v="bar"/></query></if><print/>)",
     "", "v=\"bar\""},
    {"for over the groups of a tag value", "node[amenity=bench];for(t[\"material\"]){out ids;}",
     R"(<query type="node"><has-kv k="amenity" v="bench"/></query>)"
     R"(<for><eval-value><eval-fixed v="material"/></eval-value><print mode="ids_only"/></for>)",
     "", "<node id="},
};

// Statements over history: the version list of one element and a block
// at a past date, alone and in a loop.
inline const std::vector<Request_Pair> history_statements = {
    {"timeline of a relation", "timeline(rel,5)->.t;.t out;",
     R"(<timeline type="relation" ref="5" into="t"/><print from="t"/>)", "", "reftype"},
    {"timeline of one version", "timeline(way,7,3);out;",
     R"(<timeline type="way" ref="7" version="3"/><print/>)", "", "reftype"},
    {"retro", "retro(\"2020-01-01T00:00:00Z\"){node[amenity];out meta;}",
     R"(<retro><eval-fixed v="2020-01-01T00:00:00Z"/><query type="node"><has-kv k="amenity"/>)"
     R"(</query><print mode="meta"/></retro>)",
     "", "<node id="},
    {"retro in a loop", "node[amenity];foreach->.n{retro(\"2020-01-01 00:00:00\"){.n out;}}",
     R"(<query type="node"><has-kv k="amenity"/></query><foreach into="n"><retro>)"
     R"(<eval-fixed v="2020-01-01 00:00:00"/><print from="n"/></retro></foreach>)",
     "", "<node id="},
};

// Clauses over the edit history: windows of changes, dates of the last
// edit, and last editors by name or id.
inline const std::vector<Request_Pair> edit_clauses = {
    {"changed in a window", "node(changed:\"2020-01-01T00:00:00Z\",\"2021-06-30T12:00:00Z\");out;",
     R"(<query type="node"><changed since="2020-01-01T00:00:00Z" until="2021-06-30T12:00:00Z"/>)"
     R"(</query><print/>)",
     "", ""},
    {"changed since the beginning", "way(changed:\"init\",\"2021-06-30T12:00:00Z\");out;",
     R"(<query type="way"><changed since="init" until="2021-06-30T12:00:00Z"/></query><print/>)",
     "", ""},
    {"newer beside a tag", "nwr[amenity](newer:\"2020-01-01T00:00:00Z\");out;",
     R"(<query type="nwr"><has-kv k="amenity"/><newer than="2020-01-01T00:00:00Z"/></query>)"
     R"(<print/>)",
     "", ""},
    {"users by name", "node(user:\"anna\",\"b<&\\\"c\");out;",
     R"(<query type="node"><user name_1="anna" name_2="b&lt;&amp;&quot;c"/></query><print/>)", "",
     ""},
    {"users by id", "relation(uid:5,17);out;",
     R"(<query type="relation"><user uid_1="17" uid_2="5"/></query><print/>)", "", ""},
};

// The whole XML request of a pair.
inline std::string xml_request(const Request_Pair& pair) {
  // The std::string conversion makes each + join text rather than add pointers, which two literals
  // alone could not do. With settings output="json" the result opens with <osm-script
  // output="json">; with empty settings it opens with a bare <osm-script>.
  return "<osm-script" + std::string(pair.settings) + ">" + pair.xml + "</osm-script>";
}

#endif
