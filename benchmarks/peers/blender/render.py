# Cycles' side of the peer benchmark: one flat unit square seen straight on by
# an orthographic camera, every pixel one sample, no light (emission only), so
# that the time goes to the pattern. Run by blender in the background:
#   blender -b --factory-startup -noaudio -t THREADS -P render.py -- PATTERN SIZE OUTPUT
# PATTERN: constant, checker, bricks, cells, waves, noise, mix_rgb, mix_hsv; OUTPUT "" renders without writing.
import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cycles_setup import empty_cycles_scene, render  # noqa: E402

pattern, size, output = sys.argv[sys.argv.index("--") + 1:][:3]
size = int(size)
blue, light = (0.15, 0.2, 0.6, 1.0), (0.85, 0.85, 0.8, 1.0)
orange, cyan = (0.95, 0.55, 0.1, 1.0), (0.2, 0.7, 0.9, 1.0)

scene = empty_cycles_scene(size, size, max_bounces=0)

bpy.ops.mesh.primitive_plane_add(size=1.0, location=(0.5, 0.5, 0.0))
plane = bpy.context.object
bpy.ops.object.camera_add(location=(0.5, 0.5, 1.0), rotation=(0.0, 0.0, 0.0))
camera = bpy.context.object
camera.data.type = "ORTHO"
camera.data.ortho_scale = 1.0
scene.camera = camera

material = bpy.data.materials.new("pattern")
material.use_nodes = True
nodes, links = material.node_tree.nodes, material.node_tree.links
nodes.clear()
out = nodes.new("ShaderNodeOutputMaterial")
emission = nodes.new("ShaderNodeEmission")
links.new(emission.outputs["Emission"], out.inputs["Surface"])
coords = nodes.new("ShaderNodeTexCoord")


def ramp(factor):
    r = nodes.new("ShaderNodeValToRGB")
    r.color_ramp.elements[0].color, r.color_ramp.elements[1].color = blue, light
    links.new(factor, r.inputs["Fac"])
    return r.outputs["Color"]


def checker():
    # Cycles' checker scale is cells per unit: 50 x 50 cells over the square.
    t = nodes.new("ShaderNodeTexChecker")
    t.inputs["Scale"].default_value = 50.0
    t.inputs["Color1"].default_value, t.inputs["Color2"].default_value = blue, light
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    return t.outputs["Color"]


def stripes():
    t = nodes.new("ShaderNodeTexWave")
    t.wave_type, t.wave_profile = "BANDS", "SAW"
    t.inputs["Scale"].default_value = 50.0
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    r = nodes.new("ShaderNodeValToRGB")
    r.color_ramp.interpolation = "CONSTANT"
    r.color_ramp.elements[0].color, r.color_ramp.elements[1].color = orange, cyan
    r.color_ramp.elements[1].position = 0.45
    links.new(t.outputs["Fac"], r.inputs["Fac"])
    return r.outputs["Color"]


if pattern == "constant":
    colour = None
    emission.inputs["Color"].default_value = blue
elif pattern == "checker":
    colour = checker()
elif pattern == "bricks":
    t = nodes.new("ShaderNodeTexBrick")
    t.inputs["Scale"].default_value = 1.0
    t.inputs["Brick Width"].default_value, t.inputs["Row Height"].default_value = 0.04, 0.02
    t.inputs["Mortar Size"].default_value = 0.004
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    colour = t.outputs["Color"]
elif pattern == "cells":
    t = nodes.new("ShaderNodeTexVoronoi")
    t.voronoi_dimensions = "2D"
    t.inputs["Scale"].default_value = 50.0
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    colour = ramp(t.outputs["Distance"])
elif pattern == "waves":
    t = nodes.new("ShaderNodeTexWave")
    t.wave_type, t.wave_profile = "BANDS", "SIN"
    t.inputs["Scale"].default_value = 50.0
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    colour = ramp(t.outputs["Fac"])
elif pattern == "noise":
    t = nodes.new("ShaderNodeTexNoise")
    t.noise_dimensions = "2D"
    t.inputs["Scale"].default_value = 50.0
    t.inputs["Detail"].default_value = 0.0
    links.new(coords.outputs["Object"], t.inputs["Vector"])
    colour = ramp(t.outputs["Fac"])
elif pattern in ("mix_rgb", "mix_hsv"):
    m = nodes.new("ShaderNodeMix")
    m.data_type = "RGBA"
    m.blend_type = "MIX" if pattern == "mix_rgb" else "HUE"
    m.inputs["Factor"].default_value = 0.5
    links.new(stripes(), m.inputs[6])
    links.new(checker(), m.inputs[7])
    colour = m.outputs[2]
else:
    raise SystemExit("unknown pattern " + pattern)
if colour is not None:
    links.new(colour, emission.inputs["Color"])
plane.data.materials.append(material)

render(scene, output)
