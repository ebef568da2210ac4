# ExtMaterials as the front end uses it: scene materials created from a
# simple description, set from node records and restored from the model's
# store, their names and previews, the texture scale of a linked host
# material, and the path hash. Engine nodes are read back through the probe.
require 'json'
require 'test_helper'
require 'model_helpers'
require 'path_hash_reference'
require 'png_helpers'
require 'vorlux_probe_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class MaterialsApiTest < Minitest::Test
  include ModelHelpers
  include PngHelpers
  include VorluxProbeHelpers

  PREVIEWS = File.join(VorluxTest.home, 'Documents/Vorlux/SketchUp/temp/previews')

  def setup
    ExtMaterials.clean_scene_materials
  end

  def material_nodes
    MATERIAL_TYPES.flat_map { |type| VorluxProbe.nodes(type) }
  end

  # The material nodes the block made.
  def made_nodes
    before = material_nodes
    yield
    material_nodes - before
  end

  # A node record as the front end stores it.
  def record(name, type = 17)
    JSON.generate('name' => name, 'type' => type, 'pin_owned' => false)
  end

  # The "update" Array of ExtMaterial for a host material linked to `link`.
  def host_material(id, name, link, scale: [1, 1])
    [id, name, [200, 30, 30], '', scale[0], scale[1], 1.0, 1, link, '', [], []]
  end

  def test_methods_and_arities
    { clean_scene_materials: 0, create_new_material: 2, get_active_material_id: 0, get_material_name: 1,
      get_material_preview: 2, get_path_hash: 1, get_texture_scale: 1, serialize_material: 1, set_scene_material: 2,
      set_scene_materials: 1 }.each do |name, arity|
      assert_equal arity, ExtMaterials.method(name).arity, name
    end
    assert_equal(-1, ExtMaterials.get_active_material_id)
  end

  def test_path_hash_of_the_pinned_values
    [['', 11_160_318_154_034_397_263], ['abc', 4_220_206_313_085_259_313],
     ['abcdefghi', 7_406_163_328_168_016_081], ['/Users/me/Documents/tex.png', 2_209_509_085_472_088_177],
     ['/Users/me/Pictures/materials/wood/oak_planks_diffuse.png', 12_121_294_448_930_356_069],
     ['x' * 200, 10_838_074_294_260_649_984]].each do |text, hash|
      assert_equal hash, ExtMaterials.get_path_hash(text), "#{text.size} bytes"
    end
    # The bytes count, not the characters or their encoding.
    assert_equal ExtMaterials.get_path_hash("/tex/\u00e9t\u00e9.png"),
                 ExtMaterials.get_path_hash("/tex/\xC3\xA9t\xC3\xA9.png".b)
    assert_raises(ArgumentError) { ExtMaterials.get_path_hash("/tex/a\0b.png") }
    [nil, 42, :abc, ['abc']].each do |bad|
      assert_raises(TypeError, bad.inspect) { ExtMaterials.get_path_hash(bad) }
    end
  end

  # Every length up to past four 64-byte blocks, each branch and its edges,
  # with bytes above 127 (which a signed byte would get wrong) and NUL-free.
  def test_path_hash_agrees_with_the_reference_on_every_length
    random = Random.new(8)
    (0..300).each do |len|
      text = Array.new(len) { 1 + random.rand(255) }.pack('C*')
      assert_equal PathHashReference.hash(text), ExtMaterials.get_path_hash(text), "#{len} bytes"
    end
    assert_equal PathHashReference.hash("\xFF\xFE\x80".b), ExtMaterials.get_path_hash("\xFF\xFE\x80".b)
  end

  def test_create_new_material_of_each_kind
    # Out of range: no id, no node.
    [5, -1, 1000].each do |kind|
      made = made_nodes { assert_equal(-1, ExtMaterials.create_new_material(kind, nil), kind) }
      assert_empty made, kind
    end

    # Kind -> node type; without data no name, no texture and no colour node.
    [[0, 17], [1, 16], [2, 19], [3, 18], [4, 20]].each_with_index do |(kind, type), k|
      id = nil
      made = made_nodes { id = ExtMaterials.create_new_material(kind, nil) }
      assert_equal 20_000 + k, id, kind
      assert_equal [type], made.map { |n| VorluxProbe.describe(n)['type'] }, kind
      assert_equal probe_name(made.first), ExtMaterials.get_material_name(id), 'the engine names it'
      # Inputs as the engine made them: no image, no alpha.
      [30, 145, 245, 125].each do |pin|
        input = VorluxProbe.input(made.first, pin)
        refute_includes [34, 35], input && VorluxProbe.describe(input)['type'], "kind #{kind}, pin #{pin}"
      end
    end

    # A colour, converted from the host's 0-255 channels.
    brick = made_nodes { assert_equal 20_005, ExtMaterials.create_new_material(0, [0, 'Brick', [255, 128, 0], '', 1, 1, 1]) }
    assert_equal 'Brick', ExtMaterials.get_material_name(20_005)
    colour = VorluxProbe.input(brick.first, 30)
    assert_equal 33, VorluxProbe.describe(colour)['type']
    # As ExtMaterial.update converts it (0.50196081 ** 2.2 in single precision).
    assert_equal [1.0, 0.21951973, 0.0], VorluxProbe.attribute(colour, 185).map { |c| c.round(8) }

    # A texture with an alpha channel; the path stays as given when it does
    # not exist.
    wood = made_nodes { ExtMaterials.create_new_material(1, [0, 'Wood', [1, 2, 3], '/tex/Wood.PNG', 2, 3, 1]) }
    image = VorluxProbe.input(wood.first, 30)
    assert_equal [34, '/tex/Wood.PNG'], [VorluxProbe.describe(image)['type'], VorluxProbe.attribute(image, 34)]
    assert_equal 35, VorluxProbe.describe(VorluxProbe.input(wood.first, 125))['type']
  end

  def test_create_new_material_argument_errors_change_nothing
    good = [0, 'n', [1, 2, 3], '', 1, 1, 1]
    bad = [
      ['data is no Array', 'text'],
      ['name', [0, 5, [1, 2, 3], '', 1, 1, 1]],
      ['colour is no Array', [0, 'n', 'red', '', 1, 1, 1]],
      ['colour channel', [0, 'n', [1, 2, '3'], '', 1, 1, 1]],
      ['texture', [0, 'n', [1, 2, 3], nil, 1, 1, 1]],
      ['entry 4', [0, 'n', [1, 2, 3], '', nil, 1, 1]],
      ['entry 5', [0, 'n', [1, 2, 3], '', 1, '1', 1]],
      ['entry 6', [0, 'n', [1, 2, 3], '', 1, 1, nil]],
      ['too short', [0, 'n']]
    ]
    made = made_nodes do
      bad.each { |what, data| assert_raises(TypeError, what) { ExtMaterials.create_new_material(0, data) } }
      assert_raises(TypeError) { ExtMaterials.create_new_material('0', good) }
      assert_raises(TypeError) { ExtMaterials.create_new_material(nil, nil) }
    end
    assert_empty made
    # The engine refuses the node: -1, and no id is used up either.
    with_probe_failure(:fail_node_creation, 17, true) do
      assert_equal(-1, ExtMaterials.create_new_material(0, good))
    end
    assert_equal 20_000, ExtMaterials.create_new_material(0, good), 'no id was used up'
    assert_equal 'n', ExtMaterials.get_material_name(20_000)
  end

  def test_set_scene_material
    # Refusals change nothing.
    made = made_nodes do
      [['19999', record('Low')], ['abc', record('Text')], ['', record('Empty')], ['20010', '{ "name": '],
       ['20010', JSON.generate('name' => 'Nothing', 'type' => 99_999)], ['20010', '[1, 2]']].each do |id, json|
        assert_equal false, ExtMaterials.set_scene_material(id, json), "#{id.inspect} #{json}"
      end
      assert_raises(TypeError) { ExtMaterials.set_scene_material(20_010, record('Slate')) }
      assert_raises(TypeError) { ExtMaterials.set_scene_material('20010', nil) }
    end
    assert_empty made
    assert_equal '', ExtMaterials.get_material_name(20_010)

    # Accepted: the node, its UI name, and the free slot past it.
    made = made_nodes { assert_equal true, ExtMaterials.set_scene_material('20010', record('Slate')) }
    assert_equal ['Slate'], made.map { |n| probe_name(n) }
    assert_equal 'Slate', ExtMaterials.get_material_name(20_010)
    assert_equal true, ExtMaterials.set_scene_material(" +20012 and more // comment\n",
                                                       "// the front end's store\n#{record('Marble')}")
    assert_equal 'Marble', ExtMaterials.get_material_name(20_012)
    assert_equal 20_013, ExtMaterials.create_new_material(0, nil)

    # 19999 versus 20010 after a reset: only the scene range moves the slot.
    ExtMaterials.clean_scene_materials
    assert_equal false, ExtMaterials.set_scene_material('19999', record('Low'))
    assert_equal 20_000, ExtMaterials.create_new_material(0, nil)
    assert_equal true, ExtMaterials.set_scene_material('20010', record('Slate'))
    assert_operator ExtMaterials.create_new_material(0, nil), :>=, 20_011
  end

  def test_store_restore_and_clean
    store = JSON.generate('materials' => { '20005' => JSON.parse(record('Kept')), '3' => JSON.parse(record('Low')),
                                           '0' => JSON.parse(record('Zero')), '-2' => JSON.parse(record('Neg')),
                                           '20007' => nil },
                          'other' => 1)
    assert_equal true, ExtMaterials.set_scene_materials(store)
    assert_equal %w[Kept Low], [20_005, 3].map { |id| ExtMaterials.get_material_name(id) }
    assert_equal ['', '', ''], [0, -2, 20_007].map { |id| ExtMaterials.get_material_name(id) }
    assert_equal 20_006, ExtMaterials.create_new_material(0, nil)

    # Unreadable: everything stays. Empty: everything goes, the low id too.
    assert_equal true, ExtMaterials.set_scene_materials('{ "materials": ')
    assert_equal 'Kept', ExtMaterials.get_material_name(20_005)
    assert_equal true, ExtMaterials.set_scene_materials('')
    assert_equal ['', '', ''], [20_005, 3, 20_006].map { |id| ExtMaterials.get_material_name(id) }
    assert_raises(TypeError) { ExtMaterials.set_scene_materials(nil) }

    ExtMaterials.set_scene_materials(store)
    assert_equal true, ExtMaterials.clean_scene_materials
    assert_equal ['', ''], [20_005, 3].map { |id| ExtMaterials.get_material_name(id) }
    assert_equal 20_000, ExtMaterials.create_new_material(0, nil)
    assert_raises(TypeError) { ExtMaterials.get_material_name('20000') }
  end

  # The UV transform of the image on pin 30 of a material node.
  def transform_of(material)
    image = VorluxProbe.input(material, 30)
    VorluxProbe.input(image, 243)
  end

  def test_texture_scale_of_a_linked_host_material
    node = made_nodes { @id = ExtMaterials.create_new_material(0, [0, 'Tiles', [9, 9, 9], '/tex/tiles.jpg', 1, 1, 1]) }.first
    assert ExtMaterial.update(host_material(301, 'Tiles', @id))
    assert_nil ExtMaterials.get_texture_scale(301), 'scale (1, 1, 1)'
    assert ExtMaterial.update(host_material(301, 'Tiles', @id, scale: [2, 0.5]))
    assert_equal [2.0, 0.5], ExtMaterials.get_texture_scale(301)
    assert_equal [2.0, 0.5, 1.0], VorluxProbe.attribute(transform_of(node), 139)

    # Nothing to ask: an unknown host material, an own material, a linked
    # material without a texture.
    assert ExtMaterial.update(host_material(302, 'Own', -1))
    plain = ExtMaterials.create_new_material(0, [0, 'Plain', [9, 9, 9], '', 1, 1, 1])
    assert ExtMaterial.update(host_material(303, 'Plain', plain, scale: [2, 2]))
    [99_999, 302, 303].each { |su| assert_nil ExtMaterials.get_texture_scale(su), su }
    assert_raises(TypeError) { ExtMaterials.get_texture_scale('301') }
  end

  def preview_files
    Dir.glob(File.join(PREVIEWS, '*.png')).sort
  end

  def test_previews_of_a_linked_host_material
    node = made_nodes { @id = ExtMaterials.create_new_material(0, [0, 'Red Brick', [200, 30, 30], '/tex/brick.jpg', 1, 1, 1]) }.first
    assert_equal 'Red Brick', ExtMaterials.get_material_name(@id)
    # Linking builds the first preview.
    assert ExtMaterial.update(host_material(311, 'Red Brick', @id, scale: [2, 0.5]))
    first = ExtMaterials.get_material_preview(311, false)
    assert_match %r{\A#{Regexp.escape(PREVIEWS)}/Red_Brick_\d+\.png\z}, first
    assert_equal 'Red_Brick', ExtMaterials.get_material_name(@id), 'the spaces went for good'

    # A refresh writes a new file, at the name with a time stamp.
    before = Time.now.to_i
    path = ExtMaterials.get_material_preview(311, true)
    after = Time.now.to_i
    stamp = path[/Red_Brick_(\d+)\.png\z/, 1].to_i
    # The C library's time() reads the kernel's coarse clock, which can stand
    # up to a tick behind the interpreter's clock across a second boundary.
    assert_includes (before - 1)..after, stamp
    png = read_png(path)
    assert_equal [256, 256, 8, 6, 0], [png.width, png.height, png.bit_depth, png.colour_type, png.interlace]
    assert_equal %w[IHDR IDAT IEND], png.chunks.uniq
    assert png.rows.all? { |row| row.each_slice(4).all? { |px| px[3] == 255 } }, 'opaque'
    # The preview scale is only borrowed: the host's scale is back.
    assert_equal [2.0, 0.5, 1.0], VorluxProbe.attribute(transform_of(node), 139)

    # Without refresh: the same path, and nothing written.
    files = preview_files.map { |f| [f, File.mtime(f), File.size(f)] }
    File.utime(Time.at(0), Time.at(0), path)
    assert_equal path, ExtMaterials.get_material_preview(311, false)
    assert_equal path, ExtMaterials.get_material_preview(311, 'true'), 'only true refreshes'
    assert_equal Time.at(0), File.mtime(path)
    assert_equal files.map(&:first), preview_files

    # A preview file that went away is not reported.
    File.delete(path)
    assert_equal '', ExtMaterials.get_material_preview(311, false)
    refute_equal '', ExtMaterials.get_material_preview(311, true)
  end

  def test_serialize_material_failures_and_a_plain_material
    assert_nil ExtMaterials.serialize_material(99_999), 'no such host material'
    assert_raises(TypeError) { ExtMaterials.serialize_material('331') }
    assert_raises(TypeError) { ExtMaterials.serialize_material(nil) }
    # An own material without a texture: its text alone.
    assert ExtMaterial.update(host_material(331, 'Plain own', -1))
    array = ExtMaterials.serialize_material(331)
    assert_equal 1, array.size
    assert_match(/\A<\?xml .*<vorluxScene format="1" version="3080100">.*name="Plain own"/m, array[0])
    assert_equal Encoding::UTF_8, array[0].encoding
  end

  def test_previews_fail_without_a_ui_material
    assert ExtMaterial.update(host_material(321, 'Own', -1))
    [[99_999, true], [321, true], [321, false]].each do |su, refresh|
      assert_equal '', ExtMaterials.get_material_preview(su, refresh), su
    end
    assert_raises(TypeError) { ExtMaterials.get_material_preview(nil, true) }
  end
end
