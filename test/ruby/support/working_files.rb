# Materials that make the plug-in write its working files, for the tests of
# those files: host materials whose textures arrive with their contents (a
# working copy each) and scene materials linked to host materials (a preview
# each). Used in the test process and, through working_files_host.rb, in a
# second SketchUp with the same HOME.
require 'base64'
require 'vorlux_probe'

module WorkingFiles
  MATERIAL_TYPES = [16, 17, 18, 19, 20, 120, 121].freeze

  module_function

  def working_folder(home = ENV.fetch('HOME'))
    File.join(home, 'Documents', 'Vorlux', 'SketchUp', 'temp')
  end

  def material_node(name)
    MATERIAL_TYPES.each do |type|
      found = VorluxProbe.nodes(type).find { |n| VorluxProbe.describe(n)['name'] == name }
      return found if found
    end
    nil
  end

  # Host material `id` with the texture `name` carried along with `content`
  # (nil: named without a content): the path of the working copy its image
  # node names.
  def textured(id, name, content)
    carried = content ? Base64.strict_encode64(content) : ''
    ExtMaterial.update([id, "textured #{id}", [255, 255, 255], "/elsewhere/#{name}", 1, 1, 1.0, 0, -1, '', [name],
                        [carried]])
    node = material_node("textured #{id}")
    node && VorluxProbe.attribute(VorluxProbe.input(node, 30), 34)
  end

  # Host material `id` whose texture is the file at `path` with no content
  # carried (a stored material names a working copy): the path of the
  # working copy its image node names.
  def textured_at(id, path)
    ExtMaterial.update([id, "textured #{id}", [255, 255, 255], path, 1, 1, 1.0, 0, -1, '', [], []])
    node = material_node("textured #{id}")
    node && VorluxProbe.attribute(VorluxProbe.input(node, 30), 34)
  end

  # A scene material named `name`, linked to host material `id`: the path of
  # the preview the link built.
  def previewed(id, name, rgb)
    scene = ExtMaterials.create_new_material(0, [0, name, rgb, '', 1, 1, 1])
    ExtMaterial.update([id, name, rgb, '', 1, 1, 1.0, 1, scene, '', [], []])
    ExtMaterials.get_material_preview(id, false)
  end

  # Carries out a plan: {"textures" => [[id, name, content], ...],
  # "textures_at" => [[id, path], ...], "previews" => [[id, name, rgb], ...]};
  # answers the files by host id.
  def make(plan)
    out = {}
    (plan['textures'] || []).each { |id, name, content| out[id.to_s] = textured(id, name, content) }
    (plan['textures_at'] || []).each { |id, path| out[id.to_s] = textured_at(id, path) }
    (plan['previews'] || []).each { |id, name, rgb| out[id.to_s] = previewed(id, name, rgb) }
    out
  end
end
