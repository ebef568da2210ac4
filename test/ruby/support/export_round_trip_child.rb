# The two processes of the export round trip (export_scene_test.rb runs
# them, each with a HOME of its own):
#
#   first DIR   drives the main job's model (examples/model) through the
#               plug-in with host materials, a texture file, an OBJ proxy and
#               a scene-file proxy (DIR/files), on a second page; exports
#               DIR/scene.vxpk and DIR/scene.vxs, renders DIR/first.png with
#               the probe and writes the engine's scene as DIR/first.json.
#   second FILE OUT
#               the engine alone (no plug-in) opens FILE and writes its
#               scene as OUT.
#
# The scenes are written as canonical_dump below, so that the two compare.
require 'digest'
require 'fileutils'
require 'json'

ROOT = File.expand_path('../../..', __dir__)
$LOAD_PATH.unshift(File.join(ROOT, 'examples'))

module ExportRoundTrip
  module_function

  BOX = '/usr/share/assimp/models/OBJ/box.obj'.freeze
  # An OBJ proxy with a material library beside it, which the package must
  # carry too: its material names are the mesh's slots.
  CUBE = '/usr/share/assimp/models/OBJ/cube_usemtl'.freeze
  TEXTURE = '/usr/share/assimp/models/OBJ/drkwood2.jpg'.freeze
  DATA = File.join(ROOT, 'test', 'data', 'proxies')
  TEXTURED = 20_300
  OBJ_PROXY = 3001
  VXS_PROXY = 3002

  # The probe's scene with what may differ between two engines that hold
  # the same scene left out: item ids (renumbered by first appearance) and
  # where files lie (a path that names a file stands for its bytes).
  def canonical_dump(scene)
    ids = {}
    number = ->(id) { id && (ids[id] ||= ids.size + 1) }
    walk = lambda do |value|
      case value
      when Hash
        value.each_with_object({}) do |(k, v), out|
          out[k] = %w[id link].include?(k) ? number.call(v) : walk.call(v)
        end
      when Array then value.map { |v| walk.call(v) }
      when String
        File.file?(value) ? "file #{Digest::SHA256.file(value).hexdigest}" : value
      else value
      end
    end
    walk.call(scene)
  end

  def first(dir)
    require 'vorluxsu16'
    require 'vorlux_probe'
    require 'model/scene'
    require 'model/picture'
    files = File.join(dir, 'files')
    FileUtils.mkdir_p(files)
    texture = File.join(files, 'wood.jpg')
    FileUtils.cp(TEXTURE, texture)
    %w[obj mtl].each { |ext| FileUtils.cp("#{CUBE}.#{ext}", File.join(files, "cube_usemtl.#{ext}")) }
    %w[square.vxs square.obj].each { |f| FileUtils.cp(File.join(DATA, f), File.join(files, f)) }

    # The main job's model, its parts painted with host materials.
    scene = VorluxExample::Scene.new(BOX)
    VorluxExample::FrontEnd.stream_scene(scene)
    VorluxExample::Picture.paint(scene)
    # A host material with a texture file, on the ground plate and the first
    # ring.
    ExtMaterial.update([TEXTURED, 'Wood', [255, 255, 255], texture, 1, 1, 1.0, 1, -1, '', [], []])
    scene.ground.face_ids.each { |id| ExtDefinition.set_material(-2, id, TEXTURED, true) }
    ring = scene.instances.find { |i| i.id == scene.top_level.first }
    ring.material_id = TEXTURED
    scene.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }

    # Two proxies, each placed beside the rings.
    [[OBJ_PROXY, 'cube_usemtl.obj'], [VXS_PROXY, 'square.vxs']].each_with_index do |(id, file), k|
      ExtDefinition.add(id, [], [])
      ExtDefinition.set_proxy(id, File.join(files, file))
      ExtInstance.add(id + 100, id, TEXTURED, VorluxExample::FrontEnd.transform(translate: [-120, -150 - 90 * k, 0],
                                                                                scale: 1.0), nil, false)
    end
    VorluxExt.flush_model_entities
    (scene.top_level + [OBJ_PROXY + 100, VXS_PROXY + 100]).each { |id| VorluxExt.define_model_entity(id) }
    VorluxExt.apply_geometry
    VorluxExample::Picture.set_view(scene)

    # A second page, current, seen at another size.
    VorluxExt.set_render_target_xml('Page 2', VorluxExt.get_render_target_xml('Default View'))
    VorluxExample::Picture.set_view(scene)
    VorluxExt.set_scene_params(JSON.generate('quality' => { 'width' => 320, 'height' => 190 },
                                             'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 40,
                                                                 'month' => 6, 'day' => 21, 'hour' => 11 }))
    VorluxExt.apply_geometry

    results = {}
    %w[scene.vxpk scene.vxs].each { |f| results[f] = VorluxExt.export_scene(File.join(dir, f), nil) }
    results['render_png'] = VorluxProbe.render_png(File.join(dir, 'first.png'), 0)
    results['picture_error'] = VorluxProbe.picture_error
    results['texture'] = texture
    File.write(File.join(dir, 'first.json'), JSON.generate(canonical_dump(VorluxProbe.scene)))
    File.write(File.join(dir, 'results.json'), JSON.generate(results))
    VorluxExt.shutdown
  end

  def second(file, out)
    require 'vorlux_probe'
    raise "cannot open #{file}: #{VorluxProbe.last_scene_error}" unless VorluxProbe.import_file(file)
    File.write(out, JSON.generate(canonical_dump(VorluxProbe.scene)))
  end
end

if $PROGRAM_NAME == __FILE__
  mode = ARGV.shift
  case mode
  when 'first' then ExportRoundTrip.first(*ARGV)
  when 'second' then ExportRoundTrip.second(*ARGV)
  else abort "usage: #{$PROGRAM_NAME} first DIR | second FILE OUT"
  end
end
