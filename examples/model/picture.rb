# The main job's pictures: paints the sample model's parts and ground with
# host materials (as a user would in SketchUp), sets the camera, daylight
# and resolution the front end would send, and asks the engine for the
# picture of what it received, written as a PNG file under the build folder.
require 'fileutils'
require 'json'

module VorluxExample
  module Picture
    module_function

    INCHES = 39.3701 # per metre
    # Host materials (ids from 20000 up, as the front end numbers the
    # model's materials): one per part, cycling, and one for the ground.
    PART_COLOURS = [[196, 120, 64], [84, 64, 48], [226, 196, 84], [150, 46, 40], [72, 104, 150], [110, 150, 80]].freeze
    GROUND_COLOUR = [150, 158, 140].freeze
    FIRST_MATERIAL = 20_100
    WIDTH = 1000
    HEIGHT = 600

    # The front end's Array for one host material of its own colour.
    def material(id, name, rgb)
      [id, name, rgb, '', 1.0, 1.0, 1.0, 0, -1, '', [], []]
    end

    # Registers the materials and paints every face of each part, and the
    # ground plate. Call after the streams, before apply_geometry.
    def paint(scene)
      parts = scene.definitions.select(&:faces)
      PART_COLOURS.each_with_index do |rgb, k|
        ExtMaterial.update(material(FIRST_MATERIAL + k, "part colour #{k + 1}", rgb))
      end
      ground = FIRST_MATERIAL + PART_COLOURS.size
      ExtMaterial.update(material(ground, 'ground', GROUND_COLOUR))
      parts.each_with_index do |part, k|
        colour = FIRST_MATERIAL + k % PART_COLOURS.size
        part.faces.each { |face| ExtDefinition.set_material(part.id, face.id, colour, false) }
        ExtDefinition.update_all_materials(part.id)
      end
      scene.ground.each { |face| ExtDefinition.set_material(-2, face.id, ground, true) }
      parts.size
    end

    # Camera, environment and resolution as the front end sends them: the
    # eye in front of the ground plate and above it, looking at its middle;
    # an afternoon sun in June at 40 degrees north.
    def set_view(scene)
      corners = scene.ground.flat_map { |f| f.corners.map(&:first) }
      lo = (0..2).map { |i| corners.map { |c| c[i] }.min }
      hi = (0..2).map { |i| corners.map { |c| c[i] }.max }
      target = [(lo[0] + hi[0]) / 2 - 180, (lo[1] + hi[1]) / 2, 0.0]
      fov = 35.0
      half_width = (hi[0] - lo[0]) / 2
      # Far enough that the plate fills the width of the picture.
      across = Math.tan(fov / 2 * Math::PI / 180) * WIDTH / HEIGHT
      distance = 0.8 * half_width / across
      direction = [-0.3, -1.0, 0.3]
      length = Math.sqrt(direction.inject(0.0) { |sum, c| sum + c * c })
      eye = target.each_with_index.map { |c, i| c + direction[i] / length * distance }
      VorluxExt.set_scene_params(JSON.generate(
        'camera' => { 'type' => 0, 'fov' => fov },
        'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 40, 'longitude' => -105, 'month' => 6,
                           'day' => 21, 'hour' => 15.5, 'gmtoffset' => -7, 'power' => 1 },
        'quality' => { 'width' => WIDTH, 'height' => HEIGHT }
      ))
      VorluxExt.set_camera_view(fov, false)
      VorluxExt.set_camera_pos(eye, target, [0, 0, 1])
    end

    # Where the pictures go: PICTURE_DIR, else "pictures" beside the bundle
    # folder the plug-in was loaded from (the build folder).
    def folder
      dir = ENV['VORLUX_PICTURE_DIR']
      unless dir && !dir.empty?
        bundle = $LOADED_FEATURES.find { |f| File.basename(f).start_with?('vorluxsu1') }
        dir = File.join(File.dirname(File.dirname(bundle || File.join(Dir.pwd, 'bundle', 'x'))), 'pictures')
      end
      FileUtils.mkdir_p(dir)
      dir
    end

    # Renders the engine's current state to `name`.png; returns its path and
    # a line about it, or raises when the engine could not make it.
    def shoot(name)
      path = File.join(folder, "#{name}.png")
      raise "no picture: #{VorluxProbe.picture_error}" unless VorluxProbe.render_png(path, 0)
      stats = VorluxProbe.picture_stats
      format('%s (%d x %d pixels; %d triangles in %d placements; scene built in %.0f ms, traced in %.0f ms)',
             path, WIDTH, HEIGHT, stats['triangles'], stats['placements'], stats['build_seconds'] * 1000,
             stats['render_seconds'] * 1000)
    end
  end
end
