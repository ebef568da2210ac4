# ExtMaterial as the front end uses it: the plug-in-wide options, and host
# materials mirrored, painted on a streamed definition's faces, changed and
# removed, with the engine nodes read back through the probe. Every test uses
# its own material and definition ids: the mirror persists between tests.
require 'base64'
require 'fileutils'
require 'test_helper'
require 'model_helpers'
require 'vorlux_probe_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class ExtMaterialTest < Minitest::Test
  include ModelHelpers
  include VorluxProbeHelpers

  # The "update" Array of an own material with the given changes.
  def material(id, name: "m#{id}", rgb: [255, 255, 255], texture: '', scale: [1, 1], opacity: 1.0, mode: 0,
               link: -1, graph: '', names: [], contents: [])
    [id, name, rgb, texture, scale[0], scale[1], opacity, mode, link, graph, names, contents]
  end

  # The engine material node named `name` (of any material type), or nil.
  def material_node(name)
    [16, 17, 18, 19, 20, 120, 121].each do |type|
      found = VorluxProbe.nodes(type).find { |n| probe_name(n) == name }
      return found if found
    end
    nil
  end

  def type_of(handle)
    VorluxProbe.describe(handle)['type']
  end

  def test_methods_and_arities
    { get_default_material: 0, get_texture_method: 0, get_texture_folder: 0, present?: 1, set_default_material: 1,
      set_texture_method: 1, set_texture_folder: 1, update: 1 }.each do |name, arity|
      assert_equal arity, ExtMaterial.method(name).arity, name
    end
  end

  # Options first: one test, so the order of the changes is known.
  def test_options
    assert_equal 'Mat_Glossy', ExtMaterial.get_default_material
    assert_equal 'SKP file', ExtMaterial.get_texture_method
    assert_equal File.join(VorluxTest.home, 'Documents/Vorlux/SketchUp/Textures/'), ExtMaterial.get_texture_folder

    # Default material: only a material type's name is taken.
    [['Mat_Diffuse', true, 'Mat_Diffuse'], ['Diffuse', false, 'Mat_Diffuse'], ['mat_diffuse', false, 'Mat_Diffuse'],
     ['', false, 'Mat_Diffuse'], ['Mat_Specular', true, 'Mat_Specular']].each do |name, result, now|
      assert_equal result, ExtMaterial.set_default_material(name), name
      assert_equal now, ExtMaterial.get_default_material, name
    end
    assert_raises(TypeError) { ExtMaterial.set_default_material(17) }
    assert_equal 'Mat_Specular', ExtMaterial.get_default_material

    # The folder: an empty one is refused.
    folder = File.join(VorluxTest.home, 'my textures')
    assert_equal false, ExtMaterial.set_texture_folder('')
    assert_equal true, ExtMaterial.set_texture_folder(folder)
    assert_equal folder, ExtMaterial.get_texture_folder
    assert_raises(TypeError) { ExtMaterial.set_texture_folder(nil) }
    assert_equal folder, ExtMaterial.get_texture_folder

    # The method: a folder is created only when the method changes.
    working = File.join(VorluxTest.home, 'Documents/Vorlux/SketchUp/temp/textures')
    FileUtils.rm_rf(working)
    [['Local folder', true, 'Local folder', folder, true],
     ['Local folder', true, 'Local folder', folder, false],
     ['Other', false, 'Local folder', folder, false],
     ['SKP file', true, 'SKP file', working, true],
     ['SKP file', true, 'SKP file', working, false]].each do |method, result, now, made, created|
      FileUtils.rm_rf(made)
      assert_equal result, ExtMaterial.set_texture_method(method), method
      assert_equal now, ExtMaterial.get_texture_method
      assert_equal created, File.directory?(made), "#{method}: #{made}"
    end
    assert_raises(TypeError) { ExtMaterial.set_texture_method(1) }
  ensure
    ExtMaterial.set_default_material('Mat_Glossy')
    FileUtils.mkdir_p(working) if working # the other tests' working copies go there
  end

  def test_id_minus_one_mirrors_nothing
    assert_equal false, ExtMaterial.update(material(-1, name: 'nothing'))
    assert_equal false, ExtMaterial.present?(-1)
    assert_nil material_node('nothing')
  end

  def test_own_material_colour_and_opacity
    assert_equal false, ExtMaterial.present?(401)
    assert_equal true, ExtMaterial.update(material(401, name: 'orange', rgb: [255, 128, 0], opacity: 0.25))
    assert ExtMaterial.present?(401)
    node = material_node('orange')
    refute_nil node
    assert_equal 16, type_of(node), 'the default material type'
    assert_equal true, VorluxProbe.pin(node, 218)
    colour = VorluxProbe.input(node, 30)
    assert_equal 33, type_of(colour)
    # 128 / 255 as a float, to the power 2.2 in single precision.
    assert_equal [1.0, 0.21951973, 0.0], VorluxProbe.attribute(colour, 185).map { |c| c.round(8) }
    opacity = VorluxProbe.input(node, 125)
    assert_equal 31, type_of(opacity)
    assert_in_delta 0.25, Array(VorluxProbe.pin(node, 125)).first, 1e-6

    # Changing the colour rewrites the same node.
    assert ExtMaterial.update(material(401, name: 'orange', rgb: [0, 0, 255]))
    assert_equal node, material_node('orange')
    assert_equal [0.0, 0.0, 1.0], VorluxProbe.attribute(VorluxProbe.input(node, 30), 185)
  end

  # The texture decides the colour and opacity inputs: alpha only for
  # formats that carry one, a constant opacity otherwise.
  def test_own_material_textures
    cases = [['wood.JPG', 34, 31], ['wood.TIF', 34, 35], ['wood.png', 34, 35], ['wood.tiff', 34, 35]]
    cases.each_with_index do |(file, colour, opacity), k|
      id = 410 + k
      path = File.join(VorluxTest.home, file)
      File.binwrite(path, 'image')
      assert ExtMaterial.update(material(id, texture: path, mode: 1, scale: [2, 4]))
      node = material_node("m#{id}")
      image = VorluxProbe.input(node, 30)
      assert_equal colour, type_of(image), file
      assert_equal File.realpath(path), VorluxProbe.attribute(image, 34), file
      assert_equal false, VorluxProbe.attribute(image, 124), file
      assert_equal opacity, type_of(VorluxProbe.input(node, 125)), file
      uv = VorluxProbe.pin(image, 243)
      assert_equal [2.0, 0.0, 0.0, 0.5, 0.0, 4.0, 0.0, 1.5, 0.0, 0.0, 1.0, 0.0], uv.flatten, file
    end
  end

  # Entry 11: an empty content repeats the previous one, so both names get
  # working copies of the same decoded file.
  def test_textures_carried_along
    content = "\x89PNG fake image".b
    names = ['carried.png', 'carried_copy.png']
    assert ExtMaterial.update(material(420, texture: '/elsewhere/carried.png', names: names,
                                            contents: [Base64.strict_encode64(content), '']))
    image = VorluxProbe.input(material_node('m420'), 30)
    copy = VorluxProbe.attribute(image, 34)
    refute_equal '/elsewhere/carried.png', copy
    assert_equal content, File.binread(copy)

    assert ExtMaterial.update(material(421, texture: '/elsewhere/carried_copy.png', names: ['carried_copy.png'],
                                            contents: ['']))
    second = VorluxProbe.attribute(VorluxProbe.input(material_node('m421'), 30), 34)
    assert_equal content, File.binread(second)
  end

  # A scene material that does not exist falls back to an own material.
  def test_missing_scene_material_falls_back
    assert ExtMaterial.update(material(430, name: 'fallback', link: 29_999))
    node = material_node('fallback')
    refute_nil node
    assert_equal 16, type_of(node)
  end

  # Every wrong entry raises before anything is mirrored or changed.
  def test_wrong_types_change_nothing
    assert ExtMaterial.update(material(440, name: 'kept', rgb: [10, 20, 30]))
    node = material_node('kept')
    before = VorluxProbe.attribute(VorluxProbe.input(node, 30), 185)
    good = material(440, name: 'changed', rgb: [200, 200, 200], names: ['a.png'], contents: [''])
    [[1, 5], [2, 'red'], [2, [1, 'g', 3]], [3, nil], [4, 'x'], [6, nil], [7, 1.5e20], [8, 'id'],
     [9, 3], [10, 'names'], [10, [1]], [11, 'contents'], [11, [nil]]].each do |index, value|
      data = good.dup
      data[index] = value
      assert_raises(TypeError, RangeError, "entry #{index}") { ExtMaterial.update(data) }
      assert_equal node, material_node('kept'), "entry #{index}"
      assert_nil material_node('changed'), "entry #{index}"
      assert_equal before, VorluxProbe.attribute(VorluxProbe.input(node, 30), 185), "entry #{index}"
    end
    assert_raises(TypeError) { ExtMaterial.update('material') }
    assert_raises(TypeError) { ExtMaterial.update([nil]) }
    assert_raises(TypeError) { ExtMaterial.present?('440') }
    assert_equal false, ExtMaterial.present?(441)
  end

  # A host material linked to a scene material takes the host colour only
  # when it differs from the one it last wrote (white for a new mirror):
  # a white material linked to a dark scene material, then moved to another
  # one, leaves both dark; a new host colour repaints the linked one.
  def test_linking_in_the_stored_colour_keeps_the_scene_colour
    dark = [10, 20, 30].map { |c| ((c / 255.0)**2.2).round(4) }
    scenes = %w(Dusk Night).map { |name| ExtMaterials.create_new_material(1, [0, name, [10, 20, 30], '', 1, 1, 1]) }
    colour = lambda do |name|
      value = VorluxProbe.input(material_node(name), 30)
      VorluxProbe.attribute(value, 185).map { |c| c.round(4) }
    end
    assert_equal [dark, dark], [colour.call('Dusk'), colour.call('Night')]
    assert ExtMaterial.update(material(470, rgb: [255, 255, 255], link: scenes[0]))
    assert_equal dark, colour.call('Dusk'), 'linked in white'
    assert ExtMaterial.update(material(470, rgb: [255, 255, 255], link: scenes[1]))
    assert_equal [dark, dark], [colour.call('Dusk'), colour.call('Night')], 'moved, still white'
    assert ExtMaterial.update(material(470, rgb: [255, 0, 0], link: scenes[1]))
    assert_equal [[1.0, 0.0, 0.0], dark], [colour.call('Night'), colour.call('Dusk')], 'red'
  end

  # The whole front-end sequence: a mirrored material painted on faces of a
  # streamed definition reaches the mesh's material slot, follows a change,
  # and leaves the slot when the face loses it.
  def test_material_on_faces
    assert ExtMaterial.update(material(450, name: 'paint', rgb: [255, 0, 0]))
    paint = material_node('paint')
    assert ExtDefinition.add(451, [], [])
    assert stream_mesh(451, triangles(2), faces: [[1, 450, 0, 1], [2, -1, 1, 2]])
    ExtInstance.add(452, 451, -1, identity, nil, false)
    top_level(452)
    slots = lambda do
      assert VorluxExt.apply_geometry
      map = scatters_of(451).first.material_map
      VorluxProbe.attribute(mesh_node(451), 63).map { |pin| VorluxProbe.input(map, pin) }
    end
    # The slot of face 1's triangle is the material's.
    face_slot = -> { slots.call[VorluxProbe.attribute(mesh_node(451), 114).first] }
    assert_equal paint, face_slot.call
    assert_equal 450, ExtDefinition.get_material_id(451, 1, true)

    # Changed: the slot keeps the node, which carries the new colour.
    assert ExtMaterial.update(material(450, name: 'paint', rgb: [0, 255, 0]))
    assert_equal paint, face_slot.call
    assert_equal [0.0, 1.0, 0.0], VorluxProbe.attribute(VorluxProbe.input(paint, 30), 185)

    # Removed from the face: no slot uses the node any more.
    assert ExtDefinition.set_material(451, 1, -1, true)
    refute_equal paint, face_slot.call
    assert ExtMaterial.present?(450), 'the mirror stays for other faces'
  end
end
