#version 3.7;
// The scene renderer's peer scene: a checkered ball of radius 1 over a grey
// floor, one distant light with shadows, no ambient light, one ray per pixel
// (no antialiasing) and no reflection. The project's scene is right-handed
// with the camera looking along -z; here z is negated, which gives the same
// view in POV-Ray's left-handed space. The vertical field of view is 40
// degrees; POV-Ray takes the horizontal one: 2 atan(tan(20 deg) * 16 / 9).
global_settings { assumed_gamma 1.0 max_trace_level 1 ambient_light 0 }
camera { perspective location <0, 1.5, -5> look_at <0, 0.8, 0> right x * 16 / 9 up y angle 65.81 }
// Travelling along (-0.5, -1, 0.6): from far up that line towards the origin.
light_source { <50, 100, -60> color rgb 1 parallel point_at <0, 0, 0> }
// Cells of 0.25 in the ball's own space (POV-Ray's checker has cells of 1).
sphere { <0, 0, 0>, 1
         pigment { checker color rgb <0.15, 0.2, 0.6> color rgb <0.85, 0.85, 0.8> scale 0.25 }
         finish { diffuse 1 ambient 0 }
         translate <0, 1, 0> }
plane { y, 0 pigment { color rgb 0.5 } finish { diffuse 1 ambient 0 } }
