# A small model driven through the whole front-end sequence and changed step
# by step: nested components streamed and applied, then an instance moved,
# one hidden, one deleted, a definition re-streamed, a child list shortened,
# with the engine scene checked after every application. One story, so the
# mirror's state is known at each step.
require 'test_helper'
require 'model_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class ModelScenarioTest < Minitest::Test
  include ModelHelpers

  WHEEL = 100
  CAR = 200
  GARAGE = 300
  PAINT = 21_000 # a material id (not mirrored: no engine material)

  # Placements per mesh as { mesh name => [[material map's scatter
  # translations], ...] } in group input order, with the group's input count.
  def scene
    inputs = group_inputs
    assert_equal VorluxProbe.attribute(geometry_group, 113), inputs.size
    by_mesh = Hash.new { |h, k| h[k] = [] }
    inputs.each_with_index do |s, k|
      data = scatter_data(s)
      next by_mesh[:none] << k unless data
      by_mesh[data.mesh] << data.matrices.map { |m| translation_of(m).map { |c| c.round(4) } }.sort
    end
    [inputs.size, by_mesh]
  end

  def apply
    assert_equal true, VorluxExt.apply_geometry
    scene
  end

  def test_model_story
    # 1. The model: loose geometry, a wheel, a car with four wheels, a
    # garage holding two cars; a garage and a painted car at the top level.
    assert stream_mesh(-2, triangles(1))
    assert ExtDefinition.add(WHEEL, [], [])
    assert stream_mesh(WHEEL, triangles(1))
    wheels = [201, 202, 203, 204]
    assert ExtDefinition.add(CAR, [], wheels)
    assert stream_mesh(CAR, triangles(2))
    wheels.each_with_index do |id, k|
      ExtInstance.add(id, WHEEL, -1, translation(k, 0, 0), nil, false)
    end
    assert ExtDefinition.add(GARAGE, [], [301, 302])
    assert stream_mesh(GARAGE, triangles(4))
    ExtInstance.add(301, CAR, -1, translation(0, 10, 0), nil, false)
    ExtInstance.add(302, CAR, -1, translation(0, 20, 0), nil, false)
    ExtInstance.add(1, GARAGE, -1, translation(100, 0, 0), nil, false)
    ExtInstance.add(2, CAR, PAINT, identity, nil, false)
    top_level(1, 2)

    count, placed = apply
    # Root, wheel (-1, paint), car (-1, paint), garage (-1).
    assert_equal 6, count
    assert_equal [[[0.0, 0.0, 0.0]]], placed['mesh -2']
    garage_wheels = [10, 20].flat_map { |y| (0..3).map { |k| [100.0 + k, 0.0, -y.to_f] } }.sort
    assert_equal [garage_wheels, (0..3).map { |k| [k.to_f, 0.0, 0.0] }], placed["mesh #{WHEEL}"]
    assert_equal [[[100.0, 0.0, -20.0], [100.0, 0.0, -10.0]], [[0.0, 0.0, 0.0]]], placed["mesh #{CAR}"]
    assert_equal [[[100.0, 0.0, 0.0]]], placed["mesh #{GARAGE}"]
    assert_equal 6, VorluxProbe.nodes(5).size, 'one scatter per record'

    # 2. The painted car moves 5 m along host Y.
    assert ExtInstance.update(2, CAR, PAINT, translation(0, 5, 0), nil, true)
    _, placed = apply
    assert_equal [[0.0, 0.0, -5.0]], placed["mesh #{CAR}"].last
    assert_equal (0..3).map { |k| [k.to_f, 0.0, -5.0] }, placed["mesh #{WHEEL}"].last

    # 3. The second car in the garage is hidden: it and its wheels vanish,
    # and it stays mirrored.
    assert ExtInstance.set_visibility(302, false)
    _, placed = apply
    assert_equal [[100.0, 0.0, -10.0]], placed["mesh #{CAR}"].first
    assert_equal 4, placed["mesh #{WHEEL}"].first.size
    assert ExtEntity.present?(302)

    # 4. The painted car is deleted. Its records stay (with no placements)
    # while the definitions keep their meshes.
    assert ExtEntity.delete(2)
    count, placed = apply
    assert_equal 6, count
    assert_equal [[[100.0, 0.0, -10.0]], []], placed["mesh #{CAR}"]
    assert_equal [], placed["mesh #{WHEEL}"].last

    # 5. The wheel is streamed again with two triangles: its old mesh and
    # records are gone, the new ones carry only what is placed now.
    old_wheel = mesh_node(WHEEL)
    assert stream_mesh(WHEEL, triangles(2))
    assert VorluxProbe.destroyed?(old_wheel)
    assert_equal [3, 3], VorluxProbe.attribute(mesh_node(WHEEL), 189)
    count, placed = apply
    assert_equal 5, count
    assert_equal [(0..3).map { |k| [100.0 + k, 0.0, -10.0] }], placed["mesh #{WHEEL}"]
    wheel_scatter = scatters_of(WHEEL).first
    assert_equal mesh_node(WHEEL), VorluxProbe.input(wheel_scatter.material_map, 59)

    # 6. The garage loses its first car: that instance is listed nowhere and
    # reached by nobody, so the application collects it.
    assert ExtDefinition.update(GARAGE, [], [302])
    _, placed = apply
    assert_equal false, ExtEntity.present?(301)
    assert ExtEntity.present?(302)
    assert_equal [[], []], placed["mesh #{CAR}"]
    assert_equal [[]], placed["mesh #{WHEEL}"]
    assert_equal [[[100.0, 0.0, 0.0]]], placed["mesh #{GARAGE}"]

    # 7. The hidden car is shown again and the whole garage is placed twice
    # through a placements list.
    assert ExtInstance.set_visibility(302, true)
    ExtInstance.add(1, GARAGE, -1, identity, [translation(0, 0, 0), translation(50, 0, 0)], false)
    _, placed = apply
    assert_equal [[[0.0, 0.0, 0.0], [50.0, 0.0, 0.0]]], placed["mesh #{GARAGE}"]
    assert_equal [[[0.0, 0.0, -20.0], [50.0, 0.0, -20.0]], []], placed["mesh #{CAR}"]
    assert_equal 8, placed["mesh #{WHEEL}"].first.size
  end
end
