# ExtInstance and ExtEntity as the front end uses them; placements are read
# back from the engine's scatter nodes after an application. Every test uses
# its own ids: the mirror persists between the tests of this file.
require 'test_helper'
require 'model_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class InstanceTest < Minitest::Test
  include ModelHelpers

  # The engine translations of every placement of definition `id`.
  def placed(id)
    VorluxExt.apply_geometry
    scatters_of(id).flat_map(&:matrices).map { |m| translation_of(m).map { |c| c.round(5) } }
  end

  def test_methods_and_arities
    { ExtInstance => { add: 6, update: 6, set_edit_mode: 2, set_visibility: 2 },
      ExtEntity => { present?: 1, delete: 1 } }.each do |klass, methods|
      methods.each { |name, arity| assert_equal arity, klass.method(name).arity, "#{klass}.#{name}" }
    end
  end

  def test_placements_arrays
    define(201)
    short = translation(5, 0, 0).first(15)
    cases = [
      [nil, [[1.0, 0.0, 0.0]], 'nil: the transform'],
      ['none', [[1.0, 0.0, 0.0]], 'a String: the transform'],
      [[], [[1.0, 0.0, 0.0]], 'empty: the transform'],
      [[translation(2, 0, 0), short, 'x', [1, 2]], [[2.0, 0.0, 0.0]], 'only entries of 16 count'],
      [[translation(0, 3, 0), translation(0, 0, 4)], [[0.0, 0.0, -3.0], [0.0, 4.0, 0.0]], 'each placement'],
    ]
    cases.each do |placements, expected, what|
      assert ExtInstance.add(202, 201, -1, translation(1, 0, 0), placements, false)
      top_level(202)
      assert_equal expected, placed(201), what
    end
  ensure
    top_level
  end

  def test_add_over_a_definition_replaces_its_entry
    ExtDefinition.add(203, [], [])
    assert ExtInstance.add(203, 201, -1, identity, nil, false)
    assert ExtEntity.present?(203)
    assert_equal false, ExtDefinition.set_num_entities(203, 1), 'no longer a definition entry'
    assert_equal false, ExtInstance.update(-2, 201, -1, identity, nil, true), 'the root is no instance'
  end

  def test_update_reports_changes
    define(205)
    define(206)
    assert ExtInstance.add(204, 205, 3, translation(1, 0, 0), nil, false)
    cases = [
      [[204, 205, 3, translation(1, 0, 0), nil, true], false, 'the stored values'],
      [[204, 205, 3, translation(1, 0, 0), nil, false], true, 'hidden'],
      [[204, 205, 3, translation(1, 0, 0), nil, false], false, 'hidden again'],
      [[204, 205, 4, translation(1, 0, 0), nil, false], true, 'material'],
      [[204, 206, 4, translation(1, 0, 0), nil, false], true, 'definition'],
      [[204, 206, 4, translation(1, 0, 0.5), nil, false], true, 'transform'],
      [[204, 206, 4, translation(1, 0, 0.5), [translation(9, 9, 9)], false], false, 'placements are ignored'],
    ]
    cases.each { |args, expected, what| assert_equal expected, ExtInstance.update(*args), what }
  end

  def test_update_creates_a_visible_instance
    define(207)
    assert ExtInstance.update(208, 207, -1, translation(0, 1, 0), [translation(2, 0, 0)], false)
    assert ExtEntity.present?(208)
    assert_equal false, ExtInstance.set_visibility(208, true), 'already visible'
    top_level(208)
    assert_equal [[2.0, 0.0, 0.0]], placed(207), 'a new instance takes its placements'
  ensure
    top_level
  end

  def test_visibility_and_edit_mode_flags
    ExtInstance.add(209, 201, -1, identity, nil, false)
    assert_equal false, ExtInstance.set_visibility(209, true), 'unchanged'
    assert ExtInstance.set_visibility(209, false)
    assert_equal false, ExtInstance.set_visibility(209, false)
    assert ExtInstance.set_visibility(209, 1) == false && ExtInstance.set_visibility(209, true)
    assert_equal false, ExtInstance.set_visibility(199_994, true)
    assert ExtInstance.set_edit_mode(209, true)
    assert ExtInstance.set_edit_mode(209, false)
    assert_equal false, ExtInstance.set_edit_mode(199_994, true)
    ExtDefinition.add(210, [], [])
    assert_equal false, ExtInstance.set_edit_mode(210, true), 'a definition'
    assert_equal false, ExtInstance.set_visibility(210, false), 'a definition'
  end

  # The edit transform is folded in once, after the instance's own transform.
  def test_edit_mode_moves_the_instance_once
    define(211)
    VorluxExt.set_edit_transform(translation(1, 0, 0))
    assert ExtInstance.add(212, 211, -1, translation(0, 2, 0), nil, true)
    top_level(212)
    assert_equal [[1.0, 0.0, -2.0]], placed(211)
    assert_equal [[1.0, 0.0, -2.0]], placed(211), 'folded in once'
    # The front end sends the own transform again: it is restored, and the
    # edit transform is pending again.
    assert ExtInstance.update(212, 211, -1, translation(0, 2, 0), nil, true)
    assert_equal [[1.0, 0.0, -2.0]], placed(211)
    VorluxExt.clear_edit_list
    assert ExtInstance.update(212, 211, -1, translation(0, 2, 0), nil, true)
    assert_equal [[0.0, 0.0, -2.0]], placed(211), 'out of edit mode'
  ensure
    VorluxExt.set_edit_transform(identity)
    VorluxExt.clear_edit_list
    top_level
  end

  # The second step after leaving edit mode: an instance taken out by
  # clear_edit_list and put back by set_edit_mode(true) still carries the
  # edit transform it was added with, and the next application folds it in
  # (after the instance's own transform). An application while it is out
  # of edit mode drops it. The edit transform turns, so that the order of
  # the product shows too.
  def test_edit_mode_entered_again_keeps_the_edit_transform
    define(221)
    edit = rotation(:z, 90, [1, 0, 0])
    own = compose(rotation(:x, 30), translation(0, 2, 0))
    cases = [
      ['clear_edit_list, then set_edit_mode(true)',
       ->(id) { VorluxExt.clear_edit_list && ExtInstance.set_edit_mode(id, true) }, compose(own, edit)],
      ['set_edit_mode(false), then true',
       ->(id) { ExtInstance.set_edit_mode(id, false) && ExtInstance.set_edit_mode(id, true) }, compose(own, edit)],
      ['clear_edit_list twice, then set_edit_mode(true)',
       ->(id) { VorluxExt.clear_edit_list && VorluxExt.clear_edit_list && ExtInstance.set_edit_mode(id, true) },
       compose(own, edit)],
      ['clear_edit_list, an application, then set_edit_mode(true)',
       ->(id) { VorluxExt.clear_edit_list && VorluxExt.apply_geometry && ExtInstance.set_edit_mode(id, true) }, own],
      ['clear_edit_list alone', ->(_) { VorluxExt.clear_edit_list }, own],
    ]
    VorluxExt.set_edit_transform(edit)
    cases.each_with_index do |(what, steps, expected), k|
      id = 222 + k
      assert ExtInstance.add(id, 221, -1, own, nil, true), what
      top_level(id)
      assert_equal true, steps.call(id), what
      assert_equal true, VorluxExt.apply_geometry, what
      matrices = scatters_of(221).flat_map(&:matrices)
      assert_equal 1, matrices.size, what
      assert_operator placement_error(matrices.first, expected), :<, 1e-5, what
      VorluxExt.clear_edit_list
    end
  ensure
    VorluxExt.set_edit_transform(identity)
    VorluxExt.clear_edit_list
    top_level
  end

  def test_delete
    define(213)
    ExtInstance.add(214, 213, -1, identity, nil, false)
    top_level(214, 214)
    assert_equal 2, placed(213).size, 'listed twice, placed twice'
    assert ExtEntity.delete(214)
    assert_equal false, ExtEntity.present?(214)
    assert_equal false, ExtEntity.delete(214)
    ExtInstance.add(214, 213, -1, identity, nil, false)
    assert_equal 1, placed(213).size, 'the first listing went with the deletion'

    assert ExtEntity.delete(213), 'a definition'
    assert_equal false, ExtEntity.present?(213)
    assert_equal [], placed(213), 'its instance no longer finds it'
  ensure
    top_level
  end

  def test_delete_root
    assert ExtEntity.delete(-2)
    assert_equal false, ExtEntity.present?(-2)
    ExtStream.set_geometry_stream(-2, 'loose')
    assert ExtEntity.present?(-2), 'the next root stream registers it again'
  end

  def test_bad_arguments_raise_before_any_change
    ExtInstance.add(215, 201, 3, translation(1, 0, 0), nil, false)
    sixteen_with_text = translation(1, 0, 0).tap { |t| t[13] = 'y' }
    cases = [
      [TypeError, -> { ExtInstance.add(216, 201, -1, translation(1, 0, 0).first(15), nil, false) }],
      [TypeError, -> { ExtInstance.add(216, 201, -1, nil, nil, false) }],
      [TypeError, -> { ExtInstance.add(216, 201, -1, sixteen_with_text, nil, false) }],
      [TypeError, -> { ExtInstance.add(216, 201, -1, identity, [sixteen_with_text], false) }],
      [TypeError, -> { ExtInstance.add('216', 201, -1, identity, nil, false) }],
      [TypeError, -> { ExtInstance.add(216, nil, -1, identity, nil, false) }],
      [RangeError, -> { ExtInstance.add(216, 201, 2**33, identity, nil, false) }],
      [TypeError, -> { ExtInstance.update(215, 201, 4, translation(2, 0, 0).first(15), nil, true) }],
      [TypeError, -> { ExtInstance.update(215, 202, 4, 'transform', nil, true) }],
      [TypeError, -> { ExtInstance.update(217, 201, 4, identity, [sixteen_with_text], true) }],
      [TypeError, -> { ExtInstance.set_visibility(:a, false) }],
      [TypeError, -> { ExtEntity.delete('215') }],
      [TypeError, -> { ExtEntity.present?(nil) }],
    ]
    cases.each_with_index do |(error, call), k|
      assert_raises(error, "case #{k}") { call.call }
    end
    assert_equal false, ExtEntity.present?(216)
    assert_equal false, ExtEntity.present?(217)
    assert_equal false, ExtInstance.update(215, 201, 3, translation(1, 0, 0), nil, true),
                 'material, definition and transform unchanged'
  end
end
