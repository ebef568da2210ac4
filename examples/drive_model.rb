# The main job: drives a model through the plug-in exactly as the SketchUp
# front end would, applies it, prints what the engine received and how long
# each phase took, and writes the engine's picture of it (build/pictures,
# see examples/model/picture.rb).
#
#   ruby -I BUILD/bundle examples/drive_model.rb [--bulk] [model.obj]
#
# Without an argument it uses the spider of Debian's assimp-testmodels. The
# OBJ's groups become component definitions, nested three levels deep and
# placed many times (see examples/model/scene.rb). After the first
# application it changes the model as a user would (moves a ring, hides and
# deletes creatures, edits a part) and applies again. Last come the materials
# (examples/model/materials.rb): painted, moved into the engine window's
# sandbox, serialised and previewed. With --bulk the definitions are
# streamed through ExtStream's bulk methods (one Array per kind), then once
# more call by call, and both timings are printed.
require_relative 'model/scene'
require_relative 'model/picture'
require_relative 'model/materials'
require_relative 'model/export_package'

DEFAULT_OBJ = '/usr/share/assimp/models/OBJ/spider.obj'.freeze

module VorluxExample
  class Driver
    def initialize(obj_path, bulk: false)
      @obj_path = obj_path
      @bulk = bulk
      @timings = []
    end

    def run
      phase('load the bundle') do
        require 'vorluxsu16'
        require 'vorlux_probe'
        raise 'the plug-in did not start (see its log under ~/Documents/Vorlux)' unless defined?(ExtStream)
      end
      scene = phase("read #{File.basename(@obj_path)}") { Scene.new(@obj_path) }
      puts "Model: #{@obj_path}: #{scene.obj.parts.size} parts, #{scene.obj.triangle_count} triangles; " \
           "#{scene.definitions.size} definitions, #{scene.instances.size} instances, " \
           "#{scene.top_level.size} top-level"
      puts "  read as #{scene.obj.encoding} text (byte-order mark)" if scene.obj.encoding
      skipped = scene.obj.skipped_faces
      puts "  #{skipped} face#{skipped == 1 ? '' : 's'} of the file skipped: invalid vertex references" if skipped > 0

      phase('ExtDefinition.add') do
        scene.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
      end
      built = phase(@bulk ? 'stream definitions (bulk)' : 'stream definitions') do
        stream_all(scene, @bulk ? :stream_definition_bulk : :stream_definition)
      end
      if @bulk
        # The same meshes again, call by call: the engine ends up with the
        # same data, and the two timings compare.
        phase('stream definitions (per call)') { stream_all(scene, :stream_definition) }
        bulk_ms, call_ms = @timings.last(2).map(&:last)
        printf("Streaming: bulk %.2f ms, per call %.2f ms (%.1fx)\n", bulk_ms, call_ms, call_ms / bulk_ms)
      end
      phase('paint materials') { Picture.paint(scene) }
      phase('ExtInstance.add') do
        scene.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
      end
      phase('list top-level entities') { list_top_level(scene.top_level) }
      phase('apply_geometry') { VorluxExt.apply_geometry }
      calls = scene.definitions.select(&:faces).inject(0) { |sum, d| sum + FrontEnd.stream_calls(d.faces) } +
              FrontEnd.stream_calls(scene.ground)
      stream_ms = @timings.assoc(@bulk ? 'stream definitions (per call)' : 'stream definitions').last
      printf("Streams evaluated into meshes: %d (%d ExtStream calls, %.0f ns per call)\n",
             built, calls, stream_ms * 1e6 / calls)
      summary('after the first application', scene)
      phase('set camera, daylight, resolution') { Picture.set_view(scene) }
      puts "Picture after the first application: #{phase('render the picture') { Picture.shoot('first') }}"

      changed = phase('change the model') { change(scene) }
      phase('paint materials again') { Picture.paint(scene) }
      phase('apply_geometry again') { VorluxExt.apply_geometry }
      summary("after the changes (#{changed})", scene)
      puts "Picture after the changes: #{phase('render the picture again') { Picture.shoot('changed') }}"
      Materials.new(scene, method(:phase)).run
      ScenePackage.export(@obj_path, method(:phase))

      puts
      puts 'Phase timings:'
      @timings.each { |name, ms| printf("  %-44s %9.2f ms\n", name, ms) }
      printf("  %-44s %9.2f ms\n", 'total', @timings.inject(0.0) { |sum, (_, ms)| sum + ms })
      VorluxExt.shutdown
    end

    private

    def stream_all(scene, method)
      meshes = scene.definitions.select(&:faces)
      ok = meshes.count { |d| FrontEnd.public_send(method, d.id, d.name, d.faces, '{"smoothing": true}') }
      ok += 1 if FrontEnd.public_send(method, -2, 'ground', scene.ground)
      ok
    end

    def phase(name)
      t = Process.clock_gettime(Process::CLOCK_MONOTONIC)
      result = yield
      @timings << [name, (Process.clock_gettime(Process::CLOCK_MONOTONIC) - t) * 1000]
      result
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
      ExtInstance.update(moved.id, moved.definition_id, moved.material_id,
                         FrontEnd.transform(translate: [300, 400, 50]), nil, true)
      ExtInstance.set_visibility(lone_hidden, false)
      ExtEntity.delete(lone_deleted)
      scene.top_level.delete(lone_deleted)
      list_top_level(scene.top_level)
      part = scene.definitions.find(&:faces)
      half = part.faces.first((part.faces.size + 1) / 2)
      FrontEnd.stream_definition(part.id, part.name, half)
      "ring #{ring} moved, creature #{lone_hidden} hidden, creature #{lone_deleted} deleted, " \
        "part '#{part.name}' cut to #{half.size} faces"
    end

    def nodes(type)
      VorluxProbe.nodes(type)
    end

    def count(handles, attribute)
      handles.inject(0) { |sum, h| sum + Array(VorluxProbe.attribute(h, attribute)).size }
    end

    def summary(title, scene)
      meshes = nodes(1)
      scatters = nodes(5)
      groups = nodes(3)
      live = scene.instances.count { |i| ExtEntity.present?(i.id) }
      placements = count(scatters, 170)
      rows = [
        ['mesh nodes (definitions + loose geometry)', meshes.size],
        ['triangles in those meshes', count(meshes, 189)],
        ['  of them the ground plate the driver adds', scene.ground.inject(0) { |sum, f| sum + f.corners.size - 2 }],
        ['welded mesh vertices', count(meshes, 190)],
        ['mirrored instances', "#{live} of #{scene.instances.size}"],
        ['scatter nodes (definition x material)', scatters.size],
        ['placements (scatter matrices)', placements],
      ]
      groups.each { |g| rows << ['geometry group inputs', VorluxProbe.attribute(g, 113)] }
      puts
      puts "What the engine holds #{title}:"
      rows.each { |label, value| printf("  %-44s %s\n", label, value) }
    end
  end
end

if $PROGRAM_NAME == __FILE__
  bulk = !ARGV.delete('--bulk').nil?
  path = ARGV[0] || DEFAULT_OBJ
  unless File.file?(path)
    warn "drive_model: no such OBJ file: #{path}"
    exit 2
  end
  begin
    VorluxExample::Driver.new(path, bulk: bulk).run
  rescue ArgumentError, SystemCallError => e
    # ObjReader::Error (a broken number, an encoding that does not convert)
    # is an ArgumentError: the message names the file and line.
    warn "drive_model: #{e.message}"
    exit 1
  rescue LoadError, RuntimeError => e
    # The bundle is missing or did not start: nothing was sent to the engine.
    warn "drive_model: #{e.message}"
    exit 3
  end
end
