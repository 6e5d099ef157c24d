# Cycles' side of the scene renderer's peer benchmark: a checkered ball of
# radius 1 over a grey floor, one sun light with shadows, a black world (no
# ambient light), one sample per pixel and one bounce. The project's scene is
# y-up; Blender's is z-up: (x, y, z) here is (x, -z, y) there. Run by blender
# in the background:
#   blender -b --factory-startup -noaudio -t THREADS -P scene.py -- WIDTH HEIGHT OUTPUT
# OUTPUT "" renders without writing.
import math
import os
import sys

import bpy
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cycles_setup import empty_cycles_scene, render  # noqa: E402

width, height, output = sys.argv[sys.argv.index("--") + 1:][:3]
blue, light = (0.15, 0.2, 0.6, 1.0), (0.85, 0.85, 0.8, 1.0)

scene = empty_cycles_scene(int(width), int(height), max_bounces=1)
scene.cycles.diffuse_bounces = 1
scene.cycles.glossy_bounces = scene.cycles.transmission_bounces = scene.cycles.volume_bounces = 0
scene.cycles.transparent_max_bounces = 0
scene.world.color = (0.0, 0.0, 0.0)


def aim(obj, direction):
    obj.rotation_euler = Vector(direction).to_track_quat("-Z", "Y").to_euler()


def diffuse(name, colour=None):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    nodes.clear()
    out = nodes.new("ShaderNodeOutputMaterial")
    bsdf = nodes.new("ShaderNodeBsdfDiffuse")
    links.new(bsdf.outputs["BSDF"], out.inputs["Surface"])
    if colour is not None:
        bsdf.inputs["Color"].default_value = colour
        return material
    # Cycles' checker scale counts cells per unit: cells of 0.25 in the ball's own space.
    coords = nodes.new("ShaderNodeTexCoord")
    checker = nodes.new("ShaderNodeTexChecker")
    checker.inputs["Scale"].default_value = 4.0
    checker.inputs["Color1"].default_value, checker.inputs["Color2"].default_value = blue, light
    links.new(coords.outputs["Object"], checker.inputs["Vector"])
    links.new(checker.outputs["Color"], bsdf.inputs["Color"])
    return material


bpy.ops.mesh.primitive_uv_sphere_add(radius=1.0, location=(0.0, 0.0, 1.0), segments=64, ring_count=32)
ball = bpy.context.object
bpy.ops.object.shade_smooth()
ball.data.materials.append(diffuse("checker"))
bpy.ops.mesh.primitive_plane_add(size=200.0, location=(0.0, 0.0, 0.0))
bpy.context.object.data.materials.append(diffuse("grey", (0.5, 0.5, 0.5, 1.0)))

bpy.ops.object.camera_add(location=(0.0, -5.0, 1.5))
camera = bpy.context.object
camera.data.sensor_fit = "VERTICAL"
camera.data.angle_y = math.radians(40.0)
aim(camera, (0.0, 5.0, -0.7))  # towards (0, 0, 0.8)
scene.camera = camera

bpy.ops.object.light_add(type="SUN", location=(0.0, 0.0, 10.0))
sun = bpy.context.object
sun.data.energy = math.pi  # a white surface facing it: radiance 1, as in the scene renderer
sun.data.angle = 0.0
aim(sun, (-0.5, 0.6, -1.0))

render(scene, output)
