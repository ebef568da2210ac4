# The driver's material pass, after the geometry: the host gives the
# model's parts a few materials (plain colours, one texture file from
# Debian's assimp-testmodels, two scene materials made in the plug-in, one
# of them textured), the
# user opens the engine window, and the front end reads every material back
# as the text and texture files it stores in the model, with a preview.
require 'fileutils'
require_relative 'words'

module VorluxExample
  class Materials
    TEXTURE = '/usr/share/assimp/models/OBJ/drkwood2.jpg'.freeze
    MATERIAL_TYPES = [16, 17, 18, 19, 20, 120, 121].freeze
    LINK_NODE = 30_007

    # Host material id => [name, colour, texture, linked scene material?]
    # (a linked one gets a preview of its scene material)
    HOST = {
      1 => ['Chitin', [92, 64, 51], '', false],
      2 => ['Dark wood', [255, 255, 255], TEXTURE, false],
      3 => ['Red lacquer', [200, 24, 24], '', true],
      4 => ['Bone', [230, 220, 200], '', false],
      5 => ['Walnut', [255, 255, 255], TEXTURE, true]
    }.freeze

    def initialize(scene, phase)
      @scene = scene
      @phase = phase
    end

    def run
      @phase.call('ExtMaterial.update (host materials)') { mirror_host_materials }
      @phase.call('paint the parts') { paint_parts }
      @phase.call('apply_geometry with materials') { VorluxExt.apply_geometry }
      @phase.call('show_window (sandbox)') { VorluxExt.show_window(0) }
      sandbox = @phase.call('read the sandbox') { sandbox_contents }
      serialised = @phase.call('ExtMaterials.serialize_material') do
        Hash[HOST.keys.map { |id| [id, ExtMaterials.serialize_material(id)] }]
      end
      previews = @phase.call('ExtMaterials.get_material_preview') do
        Hash[HOST.keys.map { |id| [id, ExtMaterials.get_material_preview(id, true)] }]
      end
      report(sandbox, serialised, previews)
      # The files the previews answered with: a preview built again in a
      # later second has a new name, and an older file may still be in the
      # folder. Sorted, so that every interpreter prints the same.
      previews.values.reject(&:empty?).select { |path| File.file?(path) }.uniq.sort
    end

    # The plug-in writes previews into its temporary folder, which goes
    # when the process ends: copies beside the pictures stay. Returns the
    # copies' paths.
    def self.keep_previews(written, folder, stem)
      written.map do |path|
        copy = File.join(folder, "#{stem}-preview-#{File.basename(path).sub(/_\d+\.png\z/, '.png')}")
        FileUtils.cp(path, copy)
        copy
      end
    end

    # The kept previews, if they are still there when the job ends.
    def self.report_previews(kept)
      left = kept.select { |path| File.file?(path) }
      return if left.empty?
      puts "Material previews (#{Words.count(left.size, 'file')} in #{File.dirname(left.first)}):"
      left.each { |path| printf("  %-44s %s\n", File.basename(path), Words.count(File.size(path), 'byte')) }
    end

    private

    def mirror_host_materials
      texture = File.file?(TEXTURE) ? TEXTURE : ''
      HOST.each do |id, (name, rgb, file, linked)|
        file = texture unless file.empty?
        link = linked ? ExtMaterials.create_new_material(0, [0, name, rgb, file, 1, 1, 1]) : -1
        ExtMaterial.update([id, name, rgb, file, 1, 1, 1.0, file.empty? ? 0 : 1, link, '', [], []])
      end
    end

    # Each ring takes one of the materials, which paints whatever has none
    # below it; the creature's part placements but the first take the
    # materials in turn (the first part shows its ring's material).
    def paint_parts
      ids = HOST.keys
      parts = @scene.parts.map(&:id)
      placements = @scene.instances.select { |i| parts.include?(i.definition_id) }.drop(1)
      rings = @scene.instances.select { |i| @scene.top_level.include?(i.id) && i.material_id == -1 }
      # The first lone creature (still shown) takes a material too, so that
      # every one of them is painted somewhere.
      lone = @scene.instances.find { |i| i.id == @scene.top_level[Scene::RINGS] }
      (rings + [lone] + placements).each_with_index do |placement, k|
        placement.material_id = ids[k % ids.size]
        ExtInstance.update(placement.id, placement.definition_id, placement.material_id, placement.transform, nil, true)
      end
      paint_own_faces
    end

    # A placement's material shows only on faces without one of their own:
    # when every face of the model has its own (from the OBJ), the first
    # part's faces take the four materials in turn, so that all of them
    # are painted somewhere.
    def paint_own_faces
      return if @scene.parts.any? { |d| d.mesh.materials.include?(-1) }
      part = @scene.parts.first
      ids = HOST.keys
      part.mesh.face_count.times do |f|
        ExtDefinition.set_material(part.id, part.mesh.first_face_id + f, ids[f % ids.size], false)
      end
      ExtDefinition.update_all_materials(part.id)
    end

    def sandbox_contents
      graph = VorluxProbe.window_default_graph
      items = graph ? VorluxProbe.owned_items(graph) : []
      described = items.map { |h| VorluxProbe.describe(h) }
      { name: graph && VorluxProbe.describe(graph)['name'],
        materials: described.select { |d| MATERIAL_TYPES.include?(d['type']) }.map { |d| d['name'] },
        links: described.select { |d| d['type'] == LINK_NODE }.map { |d| d['name'] },
        root_materials: MATERIAL_TYPES.inject(0) { |n, t| n + VorluxProbe.nodes(t).count { |h| in_root?(h) } } }
    end

    def in_root?(handle)
      VorluxProbe.describe(handle)['graph_owner'] == VorluxProbe.root
    end

    def report(sandbox, serialised, previews)
      puts
      puts "Materials in the engine window's sandbox (#{sandbox[:name] || 'no window'}):"
      puts '  (the sandbox holds a copy of each material painted in the model, for the user to edit; a link'
      puts '  node stands for it in the engine material that the faces render with)'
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
        bytes = files.inject(0) { |n, (_, content)| n + content.unpack('m').first.bytesize }
        printf("  %-44s %s of text, %s (%s)\n", name, Words.count(array[0].bytesize, 'byte'),
               Words.count(files.size, 'file'), Words.count(bytes, 'byte'))
      end
      puts 'Material previews:'
      previews.each do |id, path|
        printf("  %-44s %s\n", HOST[id][0], path.empty? ? '(none: not a scene material)' : File.basename(path))
      end
    end
  end
end
