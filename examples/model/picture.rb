# The main job's pictures: paints the sample model's parts and ground with
# host materials (as a user would in SketchUp), sets the camera, daylight
# and resolution the front end would send, and asks the engine for the
# picture of what it received, written as a PNG file under the build folder.
require 'fileutils'
require 'json'
require_relative 'words'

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

    # Registers the driver's colours and paints with them every face of
    # each part that has no material of the OBJ's own (those came with the
    # stream), and the ground plate. Call after the streams, before
    # apply_geometry.
    def paint(scene, progress = nil)
      PART_COLOURS.each_with_index do |rgb, k|
        ExtMaterial.update(material(FIRST_MATERIAL + k, "part colour #{k + 1}", rgb))
      end
      ground = FIRST_MATERIAL + PART_COLOURS.size
      ExtMaterial.update(material(ground, 'ground', GROUND_COLOUR))
      done = 0
      scene.parts.each_with_index do |part, k|
        colour = FIRST_MATERIAL + k % PART_COLOURS.size
        mesh = part.mesh
        painted = false
        mesh.face_count.times do |f|
          progress.tick(done + f) if progress && (f & 0xffff).zero?
          next unless mesh.materials[f] == -1
          ExtDefinition.set_material(part.id, mesh.first_face_id + f, colour, false)
          painted = true
        end
        done += mesh.face_count
        ExtDefinition.update_all_materials(part.id) if painted
      end
      scene.ground.face_ids.each { |id| ExtDefinition.set_material(-2, id, ground, true) }
      scene.parts.size
    end

    # Where the camera looks from: in front of the model, to its left and
    # above it (a three-quarter view from about 35 degrees up).
    VIEW_DIRECTION = [-0.55, -1.0, 0.85].freeze
    FOV = 35.0 # degrees, from the bottom of the picture to its top (SketchUp's)
    MARGIN = 1.06

    # The eye and target that show all of the box [low, high] (inches) in
    # a picture of FOV degrees high at WIDTH x HEIGHT.
    def framing(low, high)
      length = Math.sqrt(VIEW_DIRECTION.inject(0.0) { |a, c| a + c * c })
      back = VIEW_DIRECTION.map { |c| c / length } # from the target to the eye
      forward = back.map { |c| -c }
      right = unit(cross(forward, [0.0, 0.0, 1.0]))
      up = cross(right, forward)
      target = (0..2).map { |i| (low[i] + high[i]) / 2.0 }
      tan_y = Math.tan(FOV / 2 * Math::PI / 180)
      tan_x = tan_y * WIDTH / HEIGHT
      # Each corner of the box, relative to the target, must lie inside the
      # view's pyramid: |across| <= (distance + depth) * tan.
      distance = 0.0
      [low[0], high[0]].product([low[1], high[1]], [low[2], high[2]]).each do |corner|
        d = (0..2).map { |i| corner[i] - target[i] }
        depth = dot(d, forward)
        distance = [distance, dot(d, right).abs * MARGIN / tan_x - depth,
                    dot(d, up).abs * MARGIN / tan_y - depth].max
      end
      eye = (0..2).map { |i| target[i] + back[i] * distance }
      [eye, target]
    end

    def dot(a, b)
      a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    end

    def cross(a, b)
      [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    end

    def unit(a)
      l = Math.sqrt(dot(a, a))
      a.map { |c| c / l }
    end

    # Camera, environment and resolution as the front end sends them: the
    # camera framed on the model (every creature, before and after the
    # changes); an afternoon sun in June at 40 degrees north.
    def set_view(scene)
      eye, target = framing(*scene.bounds)
      VorluxExt.set_scene_params(JSON.generate(
        'camera' => { 'type' => 0, 'fov' => FOV },
        'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 40, 'longitude' => -105, 'month' => 6,
                           'day' => 21, 'hour' => 15.5, 'gmtoffset' => -7, 'power' => 1 },
        'quality' => { 'width' => WIDTH, 'height' => HEIGHT }
      ))
      VorluxExt.set_camera_view(FOV, false)
      VorluxExt.set_camera_pos(eye, target, [0, 0, 1])
    end

    # Where the pictures go: VORLUX_PICTURE_DIR, else "pictures" beside the
    # bundle folder the plug-in was loaded from (the build folder).
    def folder
      dir = ENV['VORLUX_PICTURE_DIR']
      unless dir && !dir.empty?
        bundle = $LOADED_FEATURES.find { |f| File.basename(f).start_with?('vorluxsu1') }
        dir = File.join(File.dirname(File.dirname(bundle || File.join(Dir.pwd, 'bundle', 'x'))), 'pictures')
      end
      FileUtils.mkdir_p(dir)
      dir
    end

    # The stem of this run's pictures: the model's name, numbered when an
    # earlier run's pictures of it are there, so that none is overwritten.
    def stem(model_path)
      base = File.basename(model_path, '.*').gsub(/[^A-Za-z0-9_.-]+/, '_')
      base = 'model' if base.empty? || base.start_with?('.')
      dir = folder
      taken = ->(s) { %w[first changed].any? { |n| File.exist?(File.join(dir, "#{s}-#{n}.png")) } }
      return base unless taken.call(base)
      k = 2
      k += 1 while taken.call("#{base}-#{k}")
      "#{base}-#{k}"
    end

    # Renders the engine's current state to `name`.png; returns its path and
    # a line about it, or raises when the engine could not make it.
    def shoot(name)
      path = File.join(folder, "#{name}.png")
      raise "no picture: #{VorluxProbe.picture_error}" unless VorluxProbe.render_png(path, 0)
      stats = VorluxProbe.picture_stats
      format('%s (%d x %d pixels; %s in %s; scene built in %.0f ms, traced in %.0f ms)',
             path, WIDTH, HEIGHT, Words.count(stats['triangles'], 'triangle'),
             Words.count(stats['placements'], 'placement'), stats['build_seconds'] * 1000,
             stats['render_seconds'] * 1000)
    end
  end
end
