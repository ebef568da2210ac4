# The model-side Ruby classes registered at start-up, ExtUtils, edit mode
# and the list of top-level entities, seen from the front end and through
# the engine probe.
require 'test_helper'

VorluxTest.load_plugin
VorluxTest.load_probe

class RegistryTest < Minitest::Test
  INCH = 39.3701
  IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1].map(&:to_f)

  def translated(x, y, z)
    IDENTITY[0, 12] + [x, y, z, 1.0]
  end

  def test_classes_and_arities
    expected = {
      ExtStream => { add_face: 4, add_normal: 4, add_normal_index: 1, add_uvw: 3, add_uvw_index: 1,
                     add_vertex: 3, add_vertex_index: 1, evaluate_stream: 1,
                     set_geometry_stream: 2, warmup_stream: 2 },
      ExtUtils => { get_documents_folder: 0 },
      VorluxExt => { apply_geometry: 0, apply_root_geometry: 0, clear_edit_list: 0,
                     define_model_entity: 1, flush_geometry: 0, flush_model_entities: 0,
                     set_edit_transform: 1 },
    }
    expected.each do |klass, methods|
      methods.each do |name, arity|
        assert klass.respond_to?(name), "#{klass}.#{name}"
        assert_equal arity, klass.method(name).arity, "#{klass}.#{name}"
      end
    end
  end

  def test_documents_folder
    assert_equal File.join(VorluxTest.home, 'Documents'), ExtUtils.get_documents_folder
  end

  def test_root_definition_is_registered_at_start
    assert ExtEntity.present?(-2)
  end

  # A definition in edit mode gets the edit transform on its vertices.
  def stream_point_in_edit_mode(id)
    ExtDefinition.add(id, [], [])
    ExtDefinition.set_edit_mode(id, true)
    ExtStream.set_geometry_stream(id, "edit #{id}")
    [[0, 0, 0], [INCH, 0, 0], [0, INCH, 0]].each do |p|
      ExtStream.add_vertex(*p)
      ExtStream.add_normal(0, 0, 1, 1)
    end
    (1..3).each { |k| ExtStream.add_vertex_index(k) }
    assert ExtStream.evaluate_stream('')
    mesh = VorluxProbe.nodes(1).find { |h| VorluxProbe.describe(h)['name'] == "edit #{id}" }
    VorluxProbe.attribute(mesh, 190).first
  end

  def test_edit_transform_is_converted_and_kept_on_bad_input
    # 1 m along host Z is 1 m along engine Y.
    assert VorluxExt.set_edit_transform(translated(0, 0, INCH))
    assert_equal [0.0, 1.0, 0.0], stream_point_in_edit_mode(301)
    bad = {
      'not an Array' => -> { VorluxExt.set_edit_transform(nil) },
      '15 entries' => -> { VorluxExt.set_edit_transform(translated(INCH, 0, 0)[0, 15]) },
      'a text entry' => -> { VorluxExt.set_edit_transform(translated(INCH, 0, 0)[0, 15] + ['1']) },
    }
    bad.each { |what, call| assert_raises(TypeError, what) { call.call } }
    assert_equal [0.0, 1.0, 0.0], stream_point_in_edit_mode(302),
                 'a rejected transform changes nothing, not even its first entries'
  ensure
    VorluxExt.set_edit_transform(IDENTITY)
    VorluxExt.clear_edit_list
  end

  def test_clear_edit_list_twice
    assert VorluxExt.clear_edit_list
    assert VorluxExt.clear_edit_list
  end

  def test_top_level_entities_are_placed_as_listed
    ExtDefinition.add(401, [], [])
    ExtStream.set_geometry_stream(401, 'listed')
    [[0, 0, 0], [INCH, 0, 0], [0, INCH, 0]].each do |p|
      ExtStream.add_vertex(*p)
      ExtStream.add_normal(0, 0, 1, 1)
    end
    (1..3).each { |k| ExtStream.add_vertex_index(k) }
    assert ExtStream.evaluate_stream('')
    ExtInstance.add(402, 401, -1, translated(INCH, 0, 0), nil, false)

    assert VorluxExt.flush_model_entities
    2.times { assert VorluxExt.define_model_entity(402) }
    assert VorluxExt.apply_geometry
    matrices = VorluxProbe.nodes(5).inject(0) { |sum, h| sum + Array(VorluxProbe.attribute(h, 170)).size }
    assert_equal 2, matrices, 'listed twice, placed twice'
    assert ExtEntity.present?(402)

    assert VorluxExt.flush_model_entities
    assert VorluxExt.apply_geometry
    refute ExtEntity.present?(402), 'no longer listed: collected'
  end

  def test_define_model_entity_argument_types
    assert_raises(TypeError) { VorluxExt.define_model_entity('5') }
    assert_raises(TypeError) { VorluxExt.define_model_entity(nil) }
    assert_raises(RangeError) { VorluxExt.define_model_entity(2**40) }
  end
end
