#version 3.7;
// One flat plane seen straight on through an orthographic camera: the unit
// square fills the image, every pixel one ray, no light (emission only), so
// the time goes to the pattern.
global_settings { assumed_gamma 1.0 max_trace_level 1 }
camera { orthographic location <0.5, 0.5, -1> look_at <0.5, 0.5, 0> right x up y }
// One sine of the distance from a centre, 25 periods over the square.
plane { z, 0 pigment { waves frequency 25 color_map { [0 color rgb <0.15, 0.2, 0.6>] [1 color rgb <0.85, 0.85, 0.8>] } }
        finish { emission 1 diffuse 0 ambient 0 } }
