# The driver's material pass, after the geometry: the host gives the
# model's parts a few materials (plain colours, one texture file from
# Debian's assimp-testmodels, one scene material made in the plug-in), the
# user opens the engine window, and the front end reads every material back
# as the text and texture files it stores in the model, with a preview.
require 'fileutils'

module VorluxExample
  class Materials
    TEXTURE = '/usr/share/assimp/models/OBJ/drkwood2.jpg'.freeze
    PREVIEWS = File.join(Dir.home, 'Documents/Vorlux/SketchUp/temp/previews').freeze
    MATERIAL_TYPES = [16, 17, 18, 19, 20, 120, 121].freeze
    LINK_NODE = 30_007

    # Host material id => [name, colour, texture, linked scene material?]
    HOST = {
      1 => ['Chitin', [92, 64, 51], '', false],
      2 => ['Dark wood', [255, 255, 255], TEXTURE, false],
      3 => ['Red lacquer', [200, 24, 24], '', true],
      4 => ['Bone', [230, 220, 200], '', false]
    }.freeze

    def initialize(scene, phase)
      @scene = scene
      @phase = phase
    end

    def run
      before = Dir.glob(File.join(PREVIEWS, '*.png'))
      @phase.call('ExtMaterial.update (host materials)') { mirror_host_materials }
      @phase.call('paint the parts') { paint_parts }
      @phase.call('apply_geometry with materials') { VorluxExt.apply_geometry }
      @phase.call('show_window (sandbox)') { VorluxExt.show_window(0) }
      sandbox = @phase.call('read the sandbox') { sandbox_contents }
      serialised = @phase.call('ExtMaterials.serialize_material') do
        HOST.keys.map { |id| [id, ExtMaterials.serialize_material(id)] }.to_h
      end
      previews = @phase.call('ExtMaterials.get_material_preview') do
        HOST.keys.map { |id| [id, ExtMaterials.get_material_preview(id, true)] }.to_h
      end
      report(sandbox, serialised, previews, Dir.glob(File.join(PREVIEWS, '*.png')) - before)
    end

    private

    def mirror_host_materials
      texture = File.file?(TEXTURE) ? TEXTURE : ''
      @scene_material = ExtMaterials.create_new_material(0, [0, 'Red lacquer', [200, 24, 24], '', 1, 1, 1])
      HOST.each do |id, (name, rgb, file, linked)|
        link = linked ? @scene_material : -1
        file = texture unless file.empty?
        ExtMaterial.update([id, name, rgb, file, 1, 1, 1.0, file.empty? ? 0 : 1, link, '', [], []])
      end
    end

    # Each ring takes one of the materials, which paints whatever has none
    # below it; the creature's part placements but the first take the
    # materials in turn (the first part shows its ring's material).
    def paint_parts
      ids = HOST.keys
      parts = @scene.definitions.select(&:faces).map(&:id)
      placements = @scene.instances.select { |i| parts.include?(i.definition_id) }.drop(1)
      rings = @scene.instances.select { |i| @scene.top_level.include?(i.id) && i.material_id == -1 }
      (rings + placements).each_with_index do |placement, k|
        placement.material_id = ids[k % ids.size]
        ExtInstance.update(placement.id, placement.definition_id, placement.material_id, placement.transform, nil, true)
      end
    end

    def sandbox_contents
      graph = VorluxProbe.window_default_graph
      items = graph ? VorluxProbe.owned_items(graph) : []
      described = items.map { |h| VorluxProbe.describe(h) }
      { name: graph && VorluxProbe.describe(graph)['name'],
        materials: described.select { |d| MATERIAL_TYPES.include?(d['type']) }.map { |d| d['name'] },
        links: described.select { |d| d['type'] == LINK_NODE }.map { |d| d['name'] },
        root_materials: MATERIAL_TYPES.inject(0) do |sum, t|
          sum + VorluxProbe.nodes(t).count { |n| VorluxProbe.describe(n)['graph_owner'] == VorluxProbe.root }
        end }
    end

    def report(sandbox, serialised, previews, written)
      puts
      puts "Materials in the engine window's sandbox (#{sandbox[:name] || 'no window'}):"
      printf("  %-44s %s\n", 'material trees', sandbox[:materials].size)
      sandbox[:materials].each { |name| printf("    %s\n", name) }
      printf("  %-44s %s\n", 'link nodes', sandbox[:links].size)
      sandbox[:links].each { |name| printf("    %s\n", name) }
      printf("  %-44s %s\n", 'materials left in the root graph', sandbox[:root_materials])
      puts 'Serialised materials (text, texture files):'
      serialised.each do |id, array|
        name = HOST[id][0]
        if array.nil?
          printf("  %-44s %s\n", name, 'nothing')
          next
        end
        files = array.drop(1).each_slice(2).select { |_, content| content }
        bytes = files.inject(0) { |sum, (_, content)| sum + content.unpack('m')[0].bytesize }
        printf("  %-44s %d bytes of text, %d file%s (%d bytes)\n", name, array[0].bytesize, files.size,
               files.size == 1 ? '' : 's', bytes)
      end
      puts 'Preview files written:'
      previews.each do |id, path|
        printf("  %-44s %s\n", HOST[id][0], path.empty? ? '(none: not a scene material)' : File.basename(path))
      end
      written.each { |path| printf("  %-44s %d bytes\n", File.basename(path), File.size(path)) }
    end
  end
end
