# What both Cycles scripts of the peer benchmarks set up alike: an empty scene
# rendered by Cycles on the CPU, one sample per pixel, no adaptive sampling,
# no denoising, a box filter one pixel wide, colours as computed (no view
# transform), and a world of its own; the bounces are each script's to set.
import bpy


def empty_cycles_scene(width, height, max_bounces):
    scene = bpy.context.scene
    for o in list(scene.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 1
    scene.cycles.use_adaptive_sampling = False
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = max_bounces
    scene.cycles.pixel_filter_type = "BOX"
    scene.cycles.filter_width = 1.0
    scene.render.resolution_x, scene.render.resolution_y = width, height
    scene.render.resolution_percentage = 100
    scene.render.use_persistent_data = False
    scene.view_settings.view_transform = "Standard"
    scene.world = bpy.data.worlds.new("black")
    return scene


def render(scene, output):
    """Renders the frame; writes it as an RGBA PNG when `output` names a file."""
    if output:
        scene.render.image_settings.file_format = "PNG"
        scene.render.image_settings.color_mode = "RGBA"
        scene.render.filepath = output
    bpy.ops.render.render(write_still=bool(output))
