/* The areas the end-to-end cases read, made as samples/area_rules.ql makes
   them: the whole sample rule run takes minutes of CPU under the sanitizers,
   these few take seconds. */
(
  way[leisure=park]; way[building][name];
)->.area_ways;
foreach.area_ways->.pivot(
  (.pivot; .pivot >;)->.outline;
  .outline make_area(.pivot,no);
);
rel[type=boundary][boundary=administrative][admin_level=10]->.area_relations;
foreach.area_relations->.pivot(
  (.pivot; .pivot >;)->.outline;
  .outline make_area(.pivot,no);
);
