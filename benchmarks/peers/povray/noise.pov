#version 3.7;
// One flat plane seen straight on through an orthographic camera: the unit
// square fills the image, every pixel one ray, no light (emission only), so
// the time goes to the pattern.
global_settings { assumed_gamma 1.0 max_trace_level 1 }
camera { orthographic location <0.5, 0.5, -1> look_at <0.5, 0.5, 0> right x up y }
// Value noise of the original generator, features about 0.02 across.
plane { z, 0 pigment { bozo noise_generator 1 color_map { [0 color rgb <0.15, 0.2, 0.6>] [1 color rgb <0.85, 0.85, 0.8>] }
                       scale 0.02 }
        finish { emission 1 diffuse 0 ambient 0 } }
