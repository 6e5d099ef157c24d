#version 3.7;
// One flat plane seen straight on through an orthographic camera: the unit
// square fills the image, every pixel one ray, no light (emission only), so
// the time goes to the pattern.
global_settings { assumed_gamma 1.0 max_trace_level 1 }
camera { orthographic location <0.5, 0.5, -1> look_at <0.5, 0.5, 0> right x up y }
// Bricks two cells by one, 0.02 high: 50 rows over the square.
plane { z, 0 pigment { brick color rgb <0.85, 0.85, 0.8> color rgb <0.6, 0.2, 0.1>
                       brick_size <0.04, 0.02, 0.04> mortar 0.004 }
        finish { emission 1 diffuse 0 ambient 0 } }
