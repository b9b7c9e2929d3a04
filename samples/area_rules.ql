/* Makes the areas of a database: one from every closed way and every
   multipolygon or boundary relation that carries a name or an area-type
   key. Ways that do not close, and relations whose rings do not close,
   are passed over with a remark. Run it with --rules. */
(
  way[name]; way[building]; way[landuse]; way[leisure]; way[natural];
  way[amenity]; way[area]; way[place];
)->.area_ways;
foreach.area_ways->.pivot(
  (.pivot; .pivot >;)->.outline;
  .outline make_area(.pivot,no);
);
(
  rel[type=multipolygon][name]; rel[type=multipolygon][building];
  rel[type=multipolygon][landuse]; rel[type=multipolygon][leisure];
  rel[type=multipolygon][natural]; rel[type=multipolygon][amenity];
  rel[type=multipolygon][area]; rel[type=multipolygon][place];
  rel[type=boundary][name]; rel[type=boundary][building];
  rel[type=boundary][landuse]; rel[type=boundary][leisure];
  rel[type=boundary][natural]; rel[type=boundary][amenity];
  rel[type=boundary][area]; rel[type=boundary][place];
)->.area_relations;
foreach.area_relations->.pivot(
  (.pivot; .pivot >;)->.outline;
  .outline make_area(.pivot,no);
);
