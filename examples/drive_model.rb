# The main job: drives a model through the plug-in exactly as the SketchUp
# front end would, applies it, prints what the engine received and how long
# each phase took, and writes the engine's pictures of it (see
# examples/model/picture.rb).
#
#   ruby -I BUILD/bundle examples/drive_model.rb [--bulk] [model.obj]
#
# Without a file it uses the spider of Debian's assimp-testmodels. The
# OBJ's groups become component definitions, nested three levels deep and
# placed many times (see examples/model/scene.rb); its .mtl materials
# become host materials. After the first application it changes the model
# as a user would (moves a ring, hides and deletes creatures, edits a part)
# and applies again. Last come the materials (examples/model/materials.rb):
# painted, moved into the engine window's sandbox, serialised and
# previewed. With --bulk the definitions are streamed through ExtStream's
# bulk methods (one Array per kind), then once more call by call, and both
# timings are printed.
require_relative 'model/scene'
require_relative 'model/picture'
require_relative 'model/materials'
require_relative 'model/progress'
require_relative 'model/summary'
require_relative 'model/words'
require_relative 'model/export_package'

DEFAULT_OBJ = '/usr/share/assimp/models/OBJ/spider.obj'.freeze

module VorluxExample
  USAGE = [
    'usage: ruby -I BUILD/bundle examples/drive_model.rb [--bulk] [model.obj]',
    '       (or: bash scripts/main-job [--bulk] [model.obj])',
    '',
    'Drives an OBJ model through the plug-in as the SketchUp front end would, prints what the',
    "engine received and writes the engine's pictures of it. Without a file: #{DEFAULT_OBJ}.",
    '',
    '  --bulk     stream the meshes through the bulk methods, then call by call, and compare',
    '  --help     this text',
    '',
    'Environment: VORLUX_PICTURE_DIR (where the pictures go; default BUILD/pictures);',
    "HOME (the plug-in's folders and logs are under HOME/Documents/Vorlux)."
  ].join("\n").freeze

  # A problem that stops the driver: its message, said once, and status 1.
  class Stop < StandardError; end

  class Driver
    MESH_SETTINGS = '{"smoothing": true}'.freeze
    LISTED = 5

    def initialize(obj_path, bulk: false, progress: Progress.new)
      @obj_path = obj_path
      @bulk = bulk
      @progress = progress
      @timings = []
    end

    def run
      phase('load the bundle') { load_bundle }
      home = File.join(Dir.home, 'Documents', 'Vorlux', 'SketchUp')
      puts "Plug-in folders: #{home} (logs in #{File.join(home, 'logs')})"
      scene = phase("read #{File.basename(@obj_path)}", File.size(@obj_path), 'bytes') do
        Scene.new(@obj_path, @progress)
      end
      describe_model(scene)
      phase("ExtMaterial.update (the model's materials)") do
        scene.host_materials.each { |m| ExtMaterial.update(m) }
      end
      phase('ExtDefinition.add') do
        scene.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
      end
      built = stream(scene)
      phase('paint the parts without a material', scene.obj.face_count, 'faces') { Picture.paint(scene, @progress) }
      phase('ExtInstance.add', scene.instances.size, 'instances') do
        scene.instances.each_with_index do |i, k|
          ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false)
          @progress.tick(k + 1)
        end
      end
      phase('list top-level entities') { list_top_level(scene.top_level) }
      phase('apply_geometry') { @progress.wait('building the engine scene') { VorluxExt.apply_geometry } }
      calls = scene.parts.inject(0) { |n, d| n + FrontEnd.stream_calls(d.mesh) } + FrontEnd.stream_calls(scene.ground)
      stream_ms = @timings.assoc(@bulk ? 'stream definitions (per call)' : 'stream definitions').last
      printf("Streams evaluated into meshes: %d (%s, %.0f ns per call)\n", built, Words.count(calls, 'ExtStream call'),
             stream_ms * 1e6 / calls)
      summary = Summary.new(scene)
      summary.print('after the first application')
      phase('set camera, daylight, resolution') { Picture.set_view(scene) }
      stem = Picture.stem(@obj_path)
      shot = phase('render the picture') { @progress.wait('tracing') { Picture.shoot("#{stem}-first") } }
      puts "Picture after the first application: #{shot}"

      changed = phase('change the model', FrontEnd.stream_calls(scene.parts.first.mesh) / 2, 'ExtStream calls') do
        change(scene)
      end
      phase('paint the parts again', scene.obj.face_count, 'faces') { Picture.paint(scene, @progress) }
      phase('apply_geometry again') { @progress.wait('building the engine scene') { VorluxExt.apply_geometry } }
      summary.print("after the changes (#{changed})")
      shot = phase('render the picture again') { @progress.wait('tracing') { Picture.shoot("#{stem}-changed") } }
      puts "Picture after the changes: #{shot}"
      previews = Materials.new(scene, method(:phase)).run
      kept = Materials.keep_previews(previews, Picture.folder, stem)
      ScenePackage.export(@obj_path, method(:phase), stem)

      puts
      puts 'Phase timings:'
      @timings.each { |name, ms| printf("  %-52s %9.2f ms\n", name, ms) }
      printf("  %-52s %9.2f ms\n", 'total', @timings.inject(0) { |a, (_, ms)| a + ms })
      VorluxExt.shutdown
      Materials.report_previews(kept)
    end

    private

    def load_bundle
      require 'vorluxsu16'
      require 'vorlux_probe'
      return if defined?(ExtStream)
      raise Stop, 'the plug-in did not start: see its log under ' \
                  "#{File.join(Dir.home, 'Documents', 'Vorlux', 'SketchUp', 'logs')}"
    rescue LoadError => e
      raise Stop, "the plug-in bundle cannot be loaded (#{e.message}): put the build's bundle folder on " \
                  "Ruby's load path, as in `ruby -I build/bundle examples/drive_model.rb`, or run " \
                  '`bash scripts/main-job`, which builds it first'
    end

    def describe_model(scene)
      obj = scene.obj
      parts = scene.parts.size
      puts "Model: #{@obj_path}: #{Words.count(parts, 'part')} (OBJ groups), #{Words.count(obj.face_count, 'face')}, " \
           "#{Words.count(obj.triangle_count, 'triangle')}, #{Words.count(scene.host_materials.size, 'material')}"
      puts "  read as #{obj.encoding} text (byte-order mark)" if obj.encoding
      puts "Scene: each part is a definition; one creature (definition 2001) places all #{Words.count(parts, 'part')}; " \
           "a ring (2002) places #{Scene::RING_SIZE} creatures"
      puts "  around a circle; the model places #{Scene::RINGS} rings in a row and #{Scene::LONE} lone creatures, " \
           "#{Scene::LONE_SCALE} times larger, in front:"
      puts "  #{Words.count(scene.creatures, 'creature')}, #{Words.count(scene.placements_expected, 'part placement')}; " \
           'a ground plate is the loose geometry'
      list_problems(obj.skipped.map { |line, why| "#{@obj_path}:#{line}: face skipped: #{why}" },
                    "#{Words.count(obj.skipped_faces, 'face')} of the file skipped (left out of the model):")
      list_problems(scene.problems, 'About the materials:')
    end

    def list_problems(lines, title)
      return if lines.empty?
      puts "  #{title}"
      lines.first(LISTED).each { |l| puts "    #{l}" }
      puts "    ... and #{lines.size - LISTED} more" if lines.size > LISTED
    end

    def stream(scene)
      corners = scene.parts.inject(0) { |n, d| n + d.mesh.corner_count } + scene.ground.corner_count
      calls = scene.parts.inject(0) { |n, d| n + FrontEnd.stream_calls(d.mesh) } + FrontEnd.stream_calls(scene.ground)
      name = @bulk ? 'stream definitions (bulk)' : 'stream definitions'
      built = @bulk ? phase(name, corners, 'corners') { stream_all(scene, true) } : per_call(scene, calls)
      return built unless @bulk
      bulk_ms = @timings.last.last
      arrays_s, ext_s = @bulk_split
      # The same meshes again, call by call: the engine ends up with the
      # same data, and the two timings compare.
      per_call(scene, calls, ' (per call)')
      call_ms = @timings.last.last
      array_ms = arrays_s * 1000
      ext_ms = ext_s * 1000
      printf("Streaming: per call %.2f ms; bulk %.2f ms in all: %.2f ms building the Ruby Arrays, " \
             "%.2f ms in ExtStream's bulk methods (%.1fx faster than per call)\n",
             call_ms, bulk_ms, array_ms, ext_ms, call_ms / [ext_ms, 1e-6].max)
      built
    end

    def per_call(scene, calls, label = '')
      phase("stream definitions#{label}", calls, 'ExtStream calls') { stream_all(scene, false) }
    end

    def stream_all(scene, bulk)
      @bulk_split = [0.0, 0.0]
      done = 0
      ok = 0
      # Progress in corners (bulk) or ExtStream calls (call by call).
      size = bulk ? ->(mesh) { mesh.corner_count } : ->(mesh) { FrontEnd.stream_calls(mesh) }
      (scene.parts.map { |d| [d.id, d.name, d.mesh, MESH_SETTINGS] } + [[-2, 'ground', scene.ground, '']])
        .each do |id, name, mesh, settings|
        if bulk
          result, arrays, ext = FrontEnd.stream_definition_bulk(id, name, mesh, settings)
          @bulk_split[0] += arrays
          @bulk_split[1] += ext
        else
          result = FrontEnd.stream_definition(id, name, mesh, settings, @progress.offset(done))
        end
        done += size.call(mesh)
        @progress.tick(done)
        ok += 1 if result
      end
      ok
    end

    def phase(name, total = nil, unit = nil)
      @progress.start(name, total, unit)
      t = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      result = yield
      @timings << [name, (Process.clock_gettime(Process::CLOCK_MONOTONIC) - t) * 1000]
      result
    ensure
      @progress.finish
    end

    def list_top_level(ids)
      VorluxExt.flush_model_entities
      ids.each { |id| VorluxExt.define_model_entity(id) }
    end

    # What a user might do between two renders: move a ring, hide one lone
    # creature, delete another, and edit a part (its geometry re-streamed).
    def change(scene)
      ring, lone_hidden, lone_deleted = scene.top_level.values_at(1, -1, -2)
      moved = scene.instances.find { |i| i.id == ring }
      moved.transform = FrontEnd.transform(translate: Scene::MOVED_RING)
      ExtInstance.update(moved.id, moved.definition_id, moved.material_id, moved.transform, nil, true)
      ExtInstance.set_visibility(lone_hidden, false)
      ExtEntity.delete(lone_deleted)
      scene.top_level.delete(lone_deleted)
      list_top_level(scene.top_level)
      part = scene.parts.first
      half = part.mesh.first((part.mesh.face_count + 1) / 2)
      FrontEnd.stream_definition(part.id, part.name, half, MESH_SETTINGS, @progress)
      x, y, z = Scene::MOVED_RING
      "ring #{ring} moved to (#{x}, #{y}, #{z}) inches, lone creature #{lone_hidden} hidden, " \
        "lone creature #{lone_deleted} deleted, part '#{part.name}' cut to #{Words.count(half.face_count, 'face')}"
    end
  end

  # The command line: [--bulk] [--help] [model.obj]. Returns the exit
  # status.
  def self.main(argv)
    bulk = false
    files = []
    argv.each do |arg|
      case arg
      when '--help', '-h' then return usage($stdout, 0)
      when '--bulk' then bulk = true
      when /\A-/ then return usage($stderr, 1, "unknown option #{arg}")
      else files << arg
      end
    end
    if files.size > 1
      return usage($stderr, 1, "one OBJ file at a time (got #{files.map(&:inspect).join(' and ')})")
    end
    path = files.first || DEFAULT_OBJ
    problem = file_problem(path)
    return fail_with(problem) if problem
    Driver.new(path, bulk: bulk).run
    0
  rescue Stop, ObjReader::Error => e
    # The messages name the file and, where there is one, the line.
    fail_with(e.message)
  rescue SystemCallError, IOError => e
    fail_with("#{path}: #{e.message}")
  end

  def self.file_problem(path)
    if File.directory?(path)
      "#{path} is a folder, not an OBJ file: give the path of a .obj file in it"
    elsif !File.exist?(path)
      hint = path == DEFAULT_OBJ ? ' (install the assimp-testmodels package: bash scripts/install-deps)' : ''
      "no such OBJ file: #{path}#{hint}"
    elsif !File.file?(path)
      "#{path} is not a regular file: give the path of a .obj file"
    elsif !File.readable?(path)
      "#{path} cannot be read (permissions)"
    end
  end

  def self.usage(io, status, problem = nil)
    io.puts "drive_model: #{problem}" if problem
    io.puts USAGE
    status
  end

  def self.fail_with(message)
    $stderr.puts "drive_model: #{message}"
    $stderr.puts 'drive_model: nothing was rendered'
    1
  end
end

exit VorluxExample.main(ARGV) if $PROGRAM_NAME == __FILE__
