# VorluxExt.apply_geometry, apply_root_geometry and flush_geometry, checked
# in the engine's geometry group through the probe. Tests keep to their own
# definition ids and look only at the group inputs that place their meshes.
require 'test_helper'
require 'model_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class ApplyGeometryTest < Minitest::Test
  include ModelHelpers

  def teardown
    top_level
  end

  def translations(scatter)
    scatter.matrices.map { |m| translation_of(m).map { |c| c.round(5) } }
  end

  def test_group_inputs_follow_definitions_and_materials
    define(301)
    ExtInstance.add(302, 301, 3, translation(1, 0, 0), nil, false)
    ExtInstance.add(303, 301, -1, translation(2, 0, 0), nil, false)
    top_level(302, 303)
    VorluxProbe.clear_render_calls
    assert_equal true, VorluxExt.apply_geometry

    inputs = group_inputs
    assert_equal VorluxProbe.attribute(geometry_group, 113), inputs.size
    records = scatters_of(301)
    assert_equal 2, records.size, 'one scatter per material'
    assert_equal [[[2.0, 0.0, 0.0]], [[1.0, 0.0, 0.0]]], records.map { |s| translations(s) },
                 'material -1 before material 3'
    positions = records.map { |s| inputs.index(s.handle) }
    assert_equal positions.first + 1, positions.last, 'adjacent inputs'
    assert_includes VorluxProbe.render_calls, 'update'
  end

  def test_nested_instance_inherits_the_material
    define(311)
    ExtInstance.add(312, 311, -1, translation(0, 0, 1), nil, false)
    ExtDefinition.add(313, [], [312]) # no mesh of its own
    ExtInstance.add(314, 313, 5, translation(1, 0, 0), nil, false)
    ExtInstance.add(315, 311, -1, identity, nil, false)
    top_level(314, 315)
    VorluxExt.apply_geometry
    records = scatters_of(311)
    assert_equal [[[0.0, 0.0, 0.0]], [[1.0, 1.0, 0.0]]], records.map { |s| translations(s) },
                 'top level under -1, nested under the parent material 5'
    assert_empty scatters_of(313), 'no mesh, no input'
  end

  def test_hidden_top_level_instance
    define(321)
    define(322, children: [323])
    ExtInstance.add(323, 321, -1, identity, nil, false)
    ExtInstance.add(324, 322, -1, identity, nil, false)
    ExtInstance.set_visibility(324, false)
    top_level(324)
    VorluxExt.apply_geometry
    assert ExtEntity.present?(324), 'reached, so kept'
    assert_empty scatters_of(322).flat_map(&:matrices)
    assert_empty scatters_of(321).flat_map(&:matrices), 'its children are not visited'

    ExtInstance.set_visibility(324, true)
    VorluxExt.apply_geometry
    assert_equal 1, scatters_of(321).flat_map(&:matrices).size
  end

  def test_unreached_instances_are_collected
    define(331)
    ExtInstance.add(332, 331, -1, identity, nil, false)
    ExtInstance.add(333, 331, -1, identity, nil, false) # listed nowhere
    ExtDefinition.add(334, [], [335])                  # placed nowhere
    ExtInstance.add(335, 331, -1, identity, nil, false)
    top_level(332)
    VorluxExt.apply_geometry
    assert ExtEntity.present?(332)
    assert_equal false, ExtEntity.present?(333)
    assert ExtEntity.present?(335), 'listed by a definition'

    top_level
    VorluxExt.apply_geometry
    assert_equal false, ExtEntity.present?(332)
  end

  def test_scatter_ids_continue_the_geometry_numbering
    define(341)
    ExtInstance.add(342, 341, 8, identity, [translation(1, 0, 0), translation(2, 0, 0), translation(3, 0, 0)], false)
    top_level(342)
    VorluxExt.apply_geometry
    scatter = scatters_of(341).first
    assert_equal [[1.0, 0.0, 0.0], [2.0, 0.0, 0.0], [3.0, 0.0, 0.0]], translations(scatter)
    base = VorluxProbe.attribute(scatter.material_map, 280)
    assert_equal [base + 1, base + 2, base + 3], scatter.ids
    assert_equal 12, scatter.matrices.first.size
  end

  def test_component_inside_itself_is_placed_once
    define(351, children: [352])
    ExtInstance.add(352, 351, -1, translation(1, 0, 0), nil, false)
    ExtInstance.add(353, 351, -1, identity, nil, false)
    top_level(353)
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [[[0.0, 0.0, 0.0]]], scatters_of(351).map { |s| translations(s) }
    assert_includes main_log_text, 'Component 351 contains itself'
  end

  def test_root_geometry
    assert stream_mesh(-2, triangles(2))
    VorluxExt.apply_geometry
    root = scatter_data(group_inputs.first)
    assert_equal 'mesh -2', root.mesh
    assert_equal [[0.0, 0.0, 0.0]], translations(root), 'the loose geometry in place'
    assert_equal true, VorluxExt.apply_root_geometry
    assert_equal root.handle, group_inputs.first

    # An empty stream takes the root's mesh away; input 0 is disconnected.
    assert_equal false, stream_mesh(-2, [])
    VorluxProbe.clear_render_calls
    assert_equal true, VorluxExt.apply_root_geometry
    assert_nil group_inputs.first
    assert_empty VorluxProbe.render_calls, 'no restart'
  end

  # Faces without a material of their own take the placement's material:
  # each record's material map links its material's engine node to the
  # unpainted slot, and a re-materialled instance moves to the record of its
  # new material.
  def test_unpainted_faces_take_the_placement_material
    [[371, 'paint a'], [372, 'paint b']].each do |id, name|
      ExtMaterial.update([id, name, [10, 20, 30], '', 1, 1, 1.0, 0, -1, '', [], []])
    end
    ExtDefinition.add(373, [], [])
    stream_mesh(373, triangles(2), faces: [[1, 371, 0, 1], [2, -1, 1, 2]])
    ExtInstance.add(374, 373, 372, identity, nil, false)
    top_level(374)
    VorluxExt.apply_geometry
    slot_names = lambda do
      scatters_of(373).reject { |s| s.matrices.empty? }.map do |s|
        %w[mat_1 mat_2].map { |pin| (node = VorluxProbe.input(s.material_map, pin)) && probe_name(node) }
      end
    end
    assert_equal [['paint a', 'paint b']], slot_names.call

    assert ExtInstance.update(374, 373, 371, identity, nil, true)
    VorluxExt.apply_geometry
    assert_equal [['paint a', 'paint a']], slot_names.call
  end

  # A record emptied by an edit and filled again later takes its material's
  # engine node as it is then, also when the material was mirrored while
  # the record was empty.
  def test_refilled_record_takes_the_current_material_node
    ExtDefinition.add(381, [], [])
    stream_mesh(381, triangles(1), faces: [[1, -1, 0, 1]])
    ExtInstance.add(382, 381, 383, identity, nil, false) # 383 is not mirrored yet
    ExtInstance.add(384, 381, -1, identity, nil, false)
    top_level(382, 384)
    VorluxExt.apply_geometry
    ExtInstance.set_visibility(382, false)
    VorluxExt.apply_geometry
    top_level(382, 384) # listed again: the next application walks everything
    VorluxExt.apply_geometry
    ExtMaterial.update([383, 'late paint', [1, 2, 3], '', 1, 1, 1.0, 0, -1, '', [], []])
    ExtInstance.set_visibility(382, true)
    VorluxExt.apply_geometry
    painted = scatters_of(381).find { |s| s.matrices.size == 1 && VorluxProbe.input(s.material_map, 'mat_1') }
    refute_nil painted
    assert_equal 'late paint', probe_name(VorluxProbe.input(painted.material_map, 'mat_1'))
  end

  # The same when the record is refilled by a re-application of changed
  # instances only, while its material is not mirrored yet: the material
  # mirrored afterwards reaches the record at the next application, though
  # nothing else about the record changes.
  def test_record_refilled_before_its_material_is_mirrored_takes_it_later
    ExtDefinition.add(391, [], [])
    stream_mesh(391, triangles(1), faces: [[1, -1, 0, 1]])
    ExtInstance.add(392, 391, 393, identity, nil, false) # 393 is not mirrored yet
    ExtInstance.add(394, 391, -1, identity, nil, false)
    top_level(392, 394)
    VorluxExt.apply_geometry
    ExtInstance.set_visibility(392, false)
    VorluxExt.apply_geometry
    top_level(392, 394) # a full walk and wiring while 392's record is empty
    VorluxExt.apply_geometry
    ExtInstance.set_visibility(392, true)
    VorluxExt.apply_geometry # refills the record, with no material node yet
    ExtMaterial.update([393, 'later paint', [1, 2, 3], '', 1, 1, 1.0, 0, -1, '', [], []])
    assert ExtInstance.update(394, 391, -1, translation(5, 0, 0), nil, true)
    VorluxExt.apply_geometry
    refilled = scatters_of(391).find { |s| translations(s) == [[0.0, 0.0, 0.0]] }
    refute_nil refilled
    node = VorluxProbe.input(refilled.material_map, 'mat_1')
    assert_equal 'later paint', node && probe_name(node)
  end

  # Two nested changes in one application, the outer one sent first: an
  # instance inside an assembly now places a definition (placed elsewhere
  # already) whose own child instance now places another mesh. Each
  # change's reach is taken with the other one's new definition as well.
  def test_nested_changes_sent_outer_first_reach_each_other
    define(401)
    define(402)
    ExtInstance.add(403, 401, -1, translation(0, 0, 1), nil, false) # the inner change
    ExtDefinition.add(404, [], [403]) # what the outer instance will place
    ExtDefinition.add(405, [], [])    # what it places first: nothing
    ExtInstance.add(406, 405, -1, translation(1, 0, 0), nil, false) # the outer change
    ExtDefinition.add(407, [], [406])
    ExtInstance.add(408, 407, -1, identity, nil, false)
    ExtInstance.add(409, 404, -1, translation(5, 0, 0), nil, false) # 404 is placed already
    top_level(408, 409)
    VorluxExt.apply_geometry
    assert ExtInstance.update(406, 404, -1, translation(1, 0, 0), nil, true)
    assert ExtInstance.update(403, 402, -1, translation(0, 0, 1), nil, true)
    VorluxExt.apply_geometry
    assert_equal [[[5.0, 1.0, 0.0], [1.0, 1.0, 0.0]]].map(&:sort), scatters_of(402).map { |r| translations(r).sort }
    assert_empty scatters_of(401).map { |r| translations(r) }.reject(&:empty?)
  end

  # Nested placements compose child first, then parent, at every level:
  # a part (411, placed by 413) inside an assembly (412, placed by 415,
  # twice by its placements) inside a top-level assembly (414, placed by
  # 416). Translations alone commute, so every case turns or mirrors. Each
  # case is sent as updates, and then only the part moves again, so both a
  # re-walk of the whole slot and one of the changed placements alone are
  # checked.
  def test_nested_placements_under_rotations
    define(411)
    ExtInstance.add(413, 411, -1, identity, nil, false)
    ExtDefinition.add(412, [], [413]) # no mesh of its own
    ExtInstance.add(415, 412, -1, identity, nil, false)
    define(414, children: [415])
    ExtInstance.add(416, 414, -1, identity, nil, false)
    top_level(416)
    VorluxExt.apply_geometry
    cases = [
      # part, assembly, top level
      [rotation(:x, 30, [0, 1, 0]), rotation(:y, 45, [2, 0, 0]), rotation(:z, 60, [0, 0, 3])],
      [rotation(:z, 90, [1, 0, 0]), rotation(:x, -90, [0, 0, 1]), rotation(:y, 180, [0, 2, 0])],
      [mirror(:x, [1, 2, 0]), rotation(:z, 30, [0, 0, 0.5]), mirror(:z, [0, -1, 0])],
      [rotation(:y, 20, [0.5, 0, 0]), mirror(:y, [0, 0, 2]), compose(rotation(:x, 15), rotation(:z, -40, [1, 1, 1]))],
    ]
    twice = rotation(:z, 10, [0, 0.5, 0]) # the assembly's second placement, after its first
    cases.each_with_index do |(part, assembly, top), k|
      [[part, 'as sent'], [compose(part, rotation(:x, 50)), 'the part alone moved']].each do |inner, step|
        what = "case #{k}, #{step}"
        ExtInstance.update(413, 411, -1, inner, nil, true)
        if step == 'as sent'
          ExtInstance.update(416, 414, -1, top, nil, true)
          # placements replace the transform only for a new instance
          ExtEntity.delete(415)
          ExtInstance.add(415, 412, -1, identity, [assembly, compose(twice, assembly)], false)
        end
        assert_equal true, VorluxExt.apply_geometry, what
        parts = scatters_of(411).flat_map(&:matrices)
        assert_equal 2, parts.size, what
        [assembly, compose(twice, assembly)].each_with_index do |placement, p|
          assert_operator placement_error(parts[p], compose(compose(inner, placement), top)), :<, 1e-5,
                          "#{what}, placement #{p} of the assembly"
        end
        tops = scatters_of(414).flat_map(&:matrices)
        assert_equal 1, tops.size, what
        assert_operator placement_error(tops.first, top), :<, 1e-5, what
      end
    end
  ensure
    top_level
  end

  # A model's worth of instances added in one go, as a front end sends
  # them, then some of them added again under another definition (the
  # later add wins) and some deleted: every lookup and the application see
  # each id as its last call left it. Instance 500_000 + k sits at host
  # (k % 100, k / 100, 0) metres, or one metre up once added again.
  def test_many_adds_replacements_and_deletes
    define(395)
    define(396)
    ks = (1..10_000).to_a
    ks.each { |k| ExtInstance.add(500_000 + k, 395, -1, translation(k % 100, k / 100, 0), nil, false) }
    again = ks.select { |k| k % 5 == 0 }
    again.each { |k| ExtInstance.add(500_000 + k, 396, -1, translation(k % 100, k / 100, 1), nil, false) }
    gone = ks.select { |k| k % 7 == 0 }
    gone.each { |k| assert_equal true, ExtEntity.delete(500_000 + k) }
    top_level(*ks.map { |k| 500_000 + k })
    VorluxExt.apply_geometry

    assert_equal(ks.map { |k| k % 7 != 0 }, ks.map { |k| ExtEntity.present?(500_000 + k) })
    placed = lambda do |definition, up|
      scatters_of(definition).flat_map { |s| translations(s) }.map do |x, y, z|
        assert_equal up, y
        (x + 100 * -z).round
      end.sort
    end
    kept = ks - gone
    assert_equal kept - again, placed.call(395, 0.0)
    assert_equal kept & again, placed.call(396, 1.0)
  end

  def test_flush_geometry_keeps_the_mirror
    define(361)
    assert_equal true, VorluxExt.flush_geometry
    assert ExtEntity.present?(361)
    assert ExtEntity.present?(-2)
  end

  def main_log_text
    VorluxTest.main_log_text
  end
end
