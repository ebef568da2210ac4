# ExtDefinition as the front end uses it, with the mesh attributes read
# back through the engine probe. Every test uses its own definition ids: the
# plug-in starts once per file and the mirror persists between tests.
require 'test_helper'
require 'model_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class DefinitionTest < Minitest::Test
  include ModelHelpers

  def attr(id, attribute)
    VorluxProbe.attribute(mesh_node(id), attribute)
  end

  def test_methods_and_arities
    { add: 3, update: 3, get_num_entities: 1, set_num_entities: 2, set_edit_mode: 2, get_material_id: 3,
      set_material: 4, update_all_materials: 1, set_proxy: 2, clear_proxy: 1, update_proxy: 1 }.each do |name, arity|
      assert_equal arity, ExtDefinition.method(name).arity, name
    end
  end

  def test_stream_writes_the_mesh_attributes
    assert ExtDefinition.add(101, [], [])
    # Six corners, one face painted with the unregistered material 7.
    assert stream_mesh(101, triangles(2), faces: [[1, 7, 0, 2]], normal: [0, 0, 2])
    assert_equal [3, 3], attr(101, 189)
    assert_equal [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, -1.0]], attr(101, 190).first(3)
    assert_equal 6, attr(101, 190).size
    assert_equal [0, 1, 2, 3, 4, 5], attr(101, 120)
    assert_equal [[0.0, 1.0, 0.0]] * 6, attr(101, 80), 'normalised, in engine axes'
    assert_equal [0, 1, 2, 3, 4, 5], attr(101, 115)
    assert_equal [INCHES, 0.0, 1.0], attr(101, 184)[1].map { |c| c.round(4) }
    assert_equal [0, 1, 2, 3, 4, 5], attr(101, 119)
    assert_equal [0, 0], attr(101, 114)
    assert_equal ['mat_1'], attr(101, 63)
  end

  def test_empty_settings_write_the_defaults
    ExtDefinition.add(102, [], [])
    assert stream_mesh(102, triangles(1), settings: '{}')
    assert_equal [true, 89.0, 0, 0.0, 2, 0], [40, 41, 161, 163, 153, 162].map { |a| attr(102, a) }

    ExtDefinition.add(103, [], [])
    settings = '{"smoothing": false, "angle": 30.5, "level": 2, "sharpness": 0.5, "interpolation": 1, "scheme": 1}'
    assert stream_mesh(103, triangles(1), settings: settings)
    assert_equal [false, 30.5, 2, 0.5, 1, 1], [40, 41, 161, 163, 153, 162].map { |a| attr(103, a) }
  end

  # Only settings that reach the mesh restart the render; the mesh is built
  # in every case. A text that does not parse (or is no object) leaves the
  # engine's values alone.
  def test_settings_that_reach_the_mesh_restart_the_render
    cases = [
      ['', false],
      ['{}', true],
      ['{"angle": 10}', true],
      ['{', false],
      ['[1, 2]', false],
    ]
    cases.each_with_index do |(settings, restarts), k|
      id = 120 + k
      ExtDefinition.add(id, [], [])
      VorluxProbe.clear_render_calls
      assert stream_mesh(id, triangles(1), settings: settings), settings
      assert_equal restarts, VorluxProbe.render_calls.include?('update'), "#{settings}: #{VorluxProbe.render_calls}"
      assert_equal [3], attr(id, 189), settings
    end
  end

  def test_smoothing_off_writes_no_normals
    ExtDefinition.add(104, [], [])
    assert stream_mesh(104, triangles(2), settings: '{"smoothing": false}')
    assert_empty attr(104, 80)
    assert_empty attr(104, 115)
    assert_equal 6, attr(104, 190).size
  end

  def test_update_reports_length_changes_only
    assert ExtDefinition.add(105, [1, 2], [3])
    cases = [
      [[[1, 2], [3]], false, 'same lists'],
      [[[7, 8], [9]], false, 'same lengths, other contents'],
      [[[7, 8], [9, 10]], true, 'a child more'],
      [[[7], [9, 10]], true, 'an aux id less'],
      [[[], []], true, 'both emptied'],
    ]
    cases.each do |(aux, children), expected, what|
      assert_equal expected, ExtDefinition.update(105, aux, children), what
    end
    assert_equal false, ExtDefinition.update(199_999, [], []), 'unregistered'
  end

  def test_add_refuses_a_registered_id
    assert ExtDefinition.add(106, [], [])
    assert_equal false, ExtDefinition.add(106, [], [1])
    ExtInstance.add(107, 106, -1, identity, nil, false)
    assert_equal false, ExtDefinition.add(107, [], []), 'an instance holds the id'
    assert_equal false, ExtDefinition.add(-2, [], []), 'the root'
  end

  def test_num_entities_is_stored
    ExtDefinition.add(108, [], [])
    assert_equal 0, ExtDefinition.get_num_entities(108)
    assert ExtDefinition.set_num_entities(108, 12)
    assert_equal 12, ExtDefinition.get_num_entities(108)
    assert_equal false, ExtDefinition.set_num_entities(199_998, 3)
    assert_equal 0, ExtDefinition.get_num_entities(199_998)
  end

  # Materials are not mirrored yet: every id names no material, so every
  # face shares the null material's one slot, and repainting changes nothing.
  def test_set_material_with_unregistered_materials
    ExtDefinition.add(109, [], [])
    assert stream_mesh(109, triangles(3), faces: [[11, 30_001, 0, 1], [12, 30_002, 1, 3]])
    assert_equal ['mat_1'], attr(109, 63)
    assert_equal false, ExtDefinition.set_material(109, 13, -1, true), 'face 13 was not streamed'
    assert_equal false, ExtDefinition.set_material(199_997, 11, -1, true), 'unregistered definition'
    assert ExtDefinition.set_material(109, 11, 30_005, true)
    assert ExtDefinition.set_material(109, 12, -1, false)
    assert ExtDefinition.update_all_materials(109)
    assert_equal false, ExtDefinition.update_all_materials(199_997)
    assert_equal [0, 0, 0], attr(109, 114)
    assert_equal ['mat_1'], attr(109, 63)
    assert_equal(-1, ExtDefinition.get_material_id(109, 11, true))
    assert_equal(-1, ExtDefinition.get_material_id(199_997, 11, true))
    ExtInstance.add(110, 109, 30_001, identity, nil, false)
    assert_equal(-1, ExtDefinition.get_material_id(109, 110, false))
  end

  def test_edit_mode_moves_vertices
    ExtDefinition.add(111, [], [])
    assert ExtDefinition.set_edit_mode(111, true)
    VorluxExt.set_edit_transform(translation(0, 0, 1)) # 1 m up: engine +Y
    assert stream_mesh(111, triangles(1))
    assert_equal [[0.0, 1.0, 0.0], [1.0, 1.0, 0.0], [0.0, 1.0, -1.0]], attr(111, 190)
    assert ExtDefinition.set_edit_mode(111, false)
    assert stream_mesh(111, triangles(1))
    assert_equal [0.0, 0.0, 0.0], attr(111, 190).first
    assert_equal false, ExtDefinition.set_edit_mode(199_996, true)
  ensure
    VorluxExt.set_edit_transform(identity)
  end

  def test_proxy_methods_without_loaders
    ExtDefinition.add(112, [], [])
    assert stream_mesh(112, triangles(1))
    assert_equal false, ExtDefinition.set_proxy(112, ''), 'empty path'
    assert_equal false, ExtDefinition.set_proxy(199_995, '/tmp/a.obj')
    # No loader yet: the request gives no proxy and the mesh stays.
    assert ExtDefinition.set_proxy(112, '/tmp/none.fbx')
    assert ExtDefinition.update_proxy(112)
    assert ExtDefinition.clear_proxy(112)
    assert_equal false, ExtDefinition.clear_proxy(199_995)
    assert_equal false, ExtDefinition.update_proxy(199_995)
    assert_equal [3], attr(112, 189)
  end

  # Conversions run before anything changes: a bad argument raises and
  # leaves the mirror as it was.
  def test_bad_arguments_raise_before_any_change
    ExtDefinition.add(113, [1], [2])
    cases = [
      [TypeError, -> { ExtDefinition.add('114', [], []) }],
      [TypeError, -> { ExtDefinition.add(114, nil, []) }],
      [TypeError, -> { ExtDefinition.add(114, [], 5) }],
      [TypeError, -> { ExtDefinition.add(114, [1, 'two'], []) }],
      [TypeError, -> { ExtDefinition.add(114, [], [3, nil]) }],
      [RangeError, -> { ExtDefinition.add(2**40, [], []) }],
      [TypeError, -> { ExtDefinition.update(113, [1], [2, 3, 'x']) }],
      [TypeError, -> { ExtDefinition.update(113, [1, :a], [2]) }],
      [TypeError, -> { ExtDefinition.update(113, 'aux', [2]) }],
      [TypeError, -> { ExtDefinition.set_num_entities(113, '4') }],
      [TypeError, -> { ExtDefinition.set_material(113, 'face', 2, true) }],
      [TypeError, -> { ExtDefinition.get_material_id(nil, 1, true) }],
      [TypeError, -> { ExtDefinition.set_proxy(113, :path) }],
      [ArgumentError, -> { ExtDefinition.set_proxy(113, "a\0b.obj") }],
    ]
    cases.each_with_index do |(error, call), k|
      assert_raises(error, "case #{k}") { call.call }
    end
    assert_equal false, ExtEntity.present?(114)
    assert_equal false, ExtDefinition.update(113, [1], [2]), 'the lists kept their lengths'
    assert_equal 0, ExtDefinition.get_num_entities(113)
  end
end
