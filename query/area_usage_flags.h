#ifndef TESSEL_QUERY_AREA_USAGE_FLAGS_H
#define TESSEL_QUERY_AREA_USAGE_FLAGS_H

// Set by the constructors of the statements that read or write areas; they
// decide whether a request opens the area files.
struct Area_Usage_Flags {
  bool make_area_built = false;
  bool coord_query_built = false;
  bool area_query_built = false;
  bool map_to_area_built = false;
  bool area_type_query_built = false;
  bool area_type_id_query_built = false;
};

Area_Usage_Flags& area_usage_flags();

#endif
