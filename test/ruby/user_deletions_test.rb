# The user deletes, in the engine window, nodes the plug-in holds: a link
# node of the sandbox, a material copy, a scene material of the root graph,
# a mesh, a scatter, a material map, the geometry group, the render target.
# The engine keeps no deleted item (keep_destroyed 0), so a pointer the
# plug-in kept would be a use after free under the sanitizer build. The
# front end then goes on as it does (no event delivered in between): every
# call ends in a defined result, what the user deleted is rebuilt where the
# plug-in needs it, and nothing else is lost.
require 'test_helper'
require 'model_helpers'
require 'json'
require_relative 'support/render_scene_helpers'

class UserDeletionsTest < Minitest::Test
  include ModelHelpers
  include RenderScene

  def setup
    P.keep_destroyed(0)
  end

  def teardown
    P.close_window if P.window_visible?
    P.keep_destroyed(1024)
    VorluxPlugin::FakeCalls.reset
  end

  def material(id, name: "m#{id}", link: -1, rgb: [200, 120, 40])
    [id, name, rgb, '', 1, 1, 1.0, 0, link, '', [], []]
  end

  # Definition `id` with one triangle per host material, placed once by
  # instance id + 1.
  def paint(id, material_ids)
    ExtDefinition.add(id, [], [])
    faces = material_ids.each_with_index.map { |m, k| [k + 1, m, k, k + 1] }
    assert stream_mesh(id, triangles(material_ids.size), faces: faces)
    ExtInstance.add(id + 1, id, -1, identity, nil, false)
  end

  def owned(graph)
    P.owned_items(graph).map { |h| [h, P.describe(h)] }
  end

  def sandbox
    P.window_default_graph
  end

  # Link handle => material copy handle.
  def links
    owned(sandbox).select { |_, d| d['type'] == LINK }.map { |h, _| [h, P.input(h, 82)] }.to_h
  end

  def link_named(name)
    found = links.find { |_, m| m && P.describe(m)['name'] == name }
    found && found.first
  end

  def slot_inputs(id)
    map = scatters_of(id).first.material_map
    P.attribute(mesh_node(id), 63).map { |slot| P.input(map, slot) }
  end

  def root_material(name)
    found = owned(P.root).find { |_, d| MATERIAL_TYPES.include?(d['type']) && d['name'] == name }
    found && found.first
  end

  def live?(handle)
    !handle.nil? && !P.destroyed?(handle)
  end

  # serialize_material's Array starts with the material's scene text.
  def serialized_name?(su_id, name)
    data = ExtMaterials.serialize_material(su_id)
    data.is_a?(Array) && data.first.include?("name=\"#{name}\"")
  end

  # A scene material linked to host material 801 on definition 810, and an
  # own material 802 on definition 820 that must come through untouched.
  def open_with_two_materials(base)
    scene_id = ExtMaterials.create_new_material(1, [0, "Scene #{base}", [180, 40, 30], '', 1, 1, 1])
    assert_operator scene_id, :>=, 20_000
    assert ExtMaterial.update(material(base + 1, name: "Brick #{base}", link: scene_id))
    assert ExtMaterial.update(material(base + 2, name: "Spare #{base}"))
    paint(base + 10, [base + 1])
    paint(base + 20, [base + 2])
    top_level(base + 11, base + 21)
    assert VorluxExt.apply_geometry
    assert VorluxExt.show_window(0)
    spare = link_named("Spare #{base}")
    refute_nil spare
    assert_equal [spare], slot_inputs(base + 20)
    [scene_id, spare]
  end

  def assert_spare_kept(base, spare)
    assert live?(spare)
    assert_equal [spare], slot_inputs(base + 20), 'the other material keeps its link'
    assert serialized_name?(base + 2, "Spare #{base}")
  end

  # (a) The link held by the host material's mirror and the material
  # manager goes; the front end serialises, previews, applies and updates.
  def test_deleted_link_of_a_linked_material
    base = 800
    scene_id, spare = open_with_two_materials(base)
    brick = link_named("Scene #{base}")
    refute_nil brick
    assert_equal [brick], slot_inputs(base + 10)

    assert P.delete(brick)
    assert_nil ExtMaterials.serialize_material(base + 1), 'the mirror let go of the link'
    assert_kind_of String, ExtMaterials.get_material_preview(base + 1, true)
    assert_nil ExtMaterials.get_texture_scale(base + 1)
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [nil], slot_inputs(base + 10), 'the slot lost the deleted link'
    assert_spare_kept(base, spare)

    # The front end sends the material again: rebuilt from its record (the
    # link it was stored as, with the material behind it), which the faces
    # use.
    assert_equal true, ExtMaterial.update(material(base + 1, name: "Brick #{base}", link: scene_id))
    rebuilt = slot_inputs(base + 10).first
    assert live?(rebuilt)
    refute_equal brick, rebuilt
    assert serialized_name?(base + 1, "Scene #{base}")
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [rebuilt], slot_inputs(base + 10)
    assert_spare_kept(base, spare)
    assert_equal true, VorluxExt.update_and_restart
  end

  # (b) The material copy in the sandbox goes; its link is left empty.
  def test_deleted_material_copy
    base = 1800
    scene_id, spare = open_with_two_materials(base)
    brick = link_named("Scene #{base}")
    copy = links[brick]
    assert P.delete(copy)
    assert_nil ExtMaterials.serialize_material(base + 1), 'an empty link stands for no material'
    assert_equal true, VorluxExt.apply_geometry
    assert_spare_kept(base, spare)

    # The next update collects the broken record (the collection lets the
    # mirror go with the empty link); one more rebuilds the material from
    # its record. The faces painted with it take it at once, and the next
    # application keeps it there, without a new stream.
    2.times { assert_equal true, ExtMaterial.update(material(base + 1, name: "Brick #{base}", link: scene_id)) }
    refute live?(brick), 'the collection took the empty link'
    assert serialized_name?(base + 1, "Scene #{base}")
    rebuilt = slot_inputs(base + 10).first
    assert live?(rebuilt), 'painted at once'
    assert_equal "Scene #{base}", P.describe(P.input(rebuilt, 82) || rebuilt)['name']
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [rebuilt], slot_inputs(base + 10), 'painted by the next application'
    assert_spare_kept(base, spare)
    assert_equal base + 1, ExtDefinition.get_material_id(base + 10, 1, true)
    # A new stream paints them with it too.
    assert stream_mesh(base + 10, triangles(1), faces: [[1, base + 1, 0, 1]])
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [rebuilt], slot_inputs(base + 10)
  end

  # (c) A scene material node of the root graph (window closed) goes: the
  # own material of a host material, and a scene material.
  def test_deleted_material_in_the_root_graph
    scene_id = ExtMaterials.create_new_material(1, [0, 'Scene 2800', [10, 200, 30], '', 1, 1, 1])
    assert ExtMaterial.update(material(2801, name: 'Own 2801'))
    assert ExtMaterial.update(material(2802, name: 'Linked 2802', link: scene_id))
    paint(2810, [2801, 2802])
    top_level(2811)
    assert VorluxExt.apply_geometry
    own = root_material('Own 2801')
    linked = root_material('Scene 2800')
    assert live?(own)
    assert live?(linked)
    assert_equal [own, linked], slot_inputs(2810)

    [own, linked].each { |node| assert P.delete(node) }
    assert_nil ExtMaterials.serialize_material(2801)
    assert_nil ExtMaterials.serialize_material(2802)
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [nil, nil], slot_inputs(2810)

    # Sent again: the own material is built anew from the host's values,
    # the scene material from its record.
    assert_equal true, ExtMaterial.update(material(2801, name: 'Own 2801'))
    assert_equal true, ExtMaterial.update(material(2802, name: 'Linked 2802', link: scene_id))
    assert serialized_name?(2801, 'Own 2801')
    assert serialized_name?(2802, 'Scene 2800')
    assert_equal true, VorluxExt.apply_geometry
    slots = slot_inputs(2810)
    assert slots.all? { |s| live?(s) }, slots.inspect
    assert_equal ['Own 2801', 'Scene 2800'], slots.map { |s| P.describe(s)['name'] }
  end

  # (d) The model's own nodes: each is deleted, then the front end applies
  # again; the placement is back on a live node each time.
  def test_deleted_scatter_material_map_mesh_and_group
    define(3810, count: 2)
    ExtInstance.add(3811, 3810, -1, translation(5, 0, 0), nil, false)
    define(3820)
    ExtInstance.add(3821, 3820, -1, identity, nil, false)
    top_level(3811, 3821)
    assert VorluxExt.apply_geometry
    placed = scatters_of(3810).first
    matrices = placed.matrices
    other = scatters_of(3820).first.handle

    cases = {
      'scatter' => -> { scatters_of(3810).first.handle },
      'material map' => -> { scatters_of(3810).first.material_map },
      'geometry group' => -> { geometry_group },
    }
    cases.each do |what, node|
      gone = node.call
      assert P.delete(gone), what
      assert_equal true, VorluxExt.apply_geometry, what
      assert_equal true, VorluxExt.apply_root_geometry, what
      refute live?(gone), what
      now = scatters_of(3810)
      assert_equal 1, now.size, what
      assert live?(now.first.handle), what
      assert_equal matrices, now.first.matrices, what
      assert_equal 1, scatters_of(3820).size, what
      assert_equal other, scatters_of(3820).first.handle, "#{what}: the other definition keeps its scatter" unless what == 'geometry group'
    end

    # The mesh: the definition places nothing until it is streamed again.
    assert P.delete(mesh_node(3810))
    assert_equal true, VorluxExt.apply_geometry
    assert_empty scatters_of(3810)
    assert_equal 1, scatters_of(3820).size
    assert stream_mesh(3810, triangles(2))
    assert_equal true, VorluxExt.apply_geometry
    assert_equal matrices, scatters_of(3810).first.matrices
  end

  # (d) A proxy's node: the definition places nothing until the proxy is
  # loaded again; another definition sharing the file follows.
  def test_deleted_proxy_node
    square = File.expand_path('../data/proxies/square.obj', __dir__)
    ids = [6810, 6820]
    ids.each do |id|
      define(id)
      ExtInstance.add(id + 1, id, -1, translation(id, 0, 0), nil, false)
      assert_equal true, ExtDefinition.set_proxy(id, square)
    end
    top_level(6811, 6821)
    # The geometry on the scatters that place these two.
    placed = lambda do
      group_inputs.compact.select do |scatter|
        (P.attribute(scatter, 170).map { |m| translation_of(m)[0].round } & ids).any?
      end.map { |scatter| P.input(scatter, 59) }
    end
    assert VorluxExt.apply_geometry
    proxy = placed.call.first
    assert_equal [proxy, proxy], placed.call
    assert_equal 1, P.describe(proxy)['type']

    assert P.delete(proxy)
    assert_equal true, VorluxExt.apply_geometry
    assert_empty placed.call, 'nothing left to place'
    ids.each { |id| assert_equal true, ExtDefinition.update_proxy(id) }
    assert_equal true, VorluxExt.apply_geometry
    again = placed.call
    assert_equal 2, again.size
    assert_equal 1, again.uniq.size, 'one proxy for the one file'
    assert live?(again.first)
    refute_equal proxy, again.first
    assert_equal 4, P.attribute(again.first, 190).size
    top_level
    VorluxExt.clear_proxies
  end

  # (d) The render target: camera, settings and page calls find none (and
  # make no node into a deleted one); the page call builds it again.
  def test_deleted_render_target
    define(4810)
    ExtInstance.add(4811, 4810, -1, identity, nil, false)
    top_level(4811)
    assert VorluxExt.apply_geometry
    xml = VorluxExt.get_render_target_xml('Default View')
    refute_empty xml
    gone = target
    camera_before = camera

    assert P.delete(gone)
    assert_equal true, VorluxExt.set_camera_pos([0, 0, 100], [0, 0, 0], [0, 1, 0])
    assert_equal true, VorluxExt.set_camera_view(40, false)
    assert_equal true, VorluxExt.set_view_extents(640, 480)
    assert_equal true, VorluxExt.set_scene_params(JSON.generate('camera' => { 'type' => 0, 'fov' => 30 }))
    assert_equal true, VorluxExt.apply_geometry
    assert_equal true, VorluxExt.update_and_restart
    assert_equal '', VorluxExt.get_render_target_xml('Default View')
    refute live?(gone)
    refute live?(camera_before)

    assert_equal true, VorluxExt.set_render_target_xml('Default View', xml)
    assert_equal true, VorluxExt.update_and_restart
    assert live?(target)
    assert_equal 1, P.nodes(56).count { |n| live?(n) }
    assert_equal true, VorluxExt.set_camera_pos([0, 0, 100], [0, 0, 0], [0, 1, 0])
    assert_equal true, VorluxExt.apply_geometry
    assert live?(geometry_group)
    assert_equal 1, scatters_of(4810).size
    refute_empty VorluxExt.get_render_target_xml('Default View')
  end

  # The automatic ray epsilon the camera's placement gives: distance to the
  # target times the square root of the field of view, in millionths.
  def expected_epsilon
    eye = pin(camera, 133)
    aim = pin(camera, 235)
    distance = Math.sqrt(eye.zip(aim).map { |a, b| (a - b)**2 }.inject(:+))
    [[distance * Math.sqrt(pin(camera, 53) * Math::PI / 180) * 1e-6, 1e-6].max, 0.1].min
  end

  # The second step after a deletion: whichever node the user deletes in
  # the engine window, every setter is pointed again at the current render
  # target's input on its own pin. The camera still moves, and the kernel
  # (the node on the kernel pin, not another input) still takes the ray
  # epsilon each move gives.
  def test_after_any_deletion_the_camera_moves_and_the_kernel_follows
    define(7810)
    ExtInstance.add(7811, 7810, -1, translation(1, 0, 0), nil, false)
    top_level(7811)
    assert VorluxExt.apply_geometry
    assert VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 0, 'dlAutoEpsilon' => true }))
    cases = {
      'mesh' => -> { mesh_node(7810) },
      'scatter' => -> { scatters_of(7810).first.handle },
      'material map' => -> { scatters_of(7810).first.material_map },
      'geometry group' => -> { geometry_group },
      'imager' => -> { input(IMAGER) },
      'post-processing' => -> { input(POSTPROC) },
      'sun direction' => -> { sun },
    }
    cases.each do |what, node|
      gone = node.call
      refute_nil gone, what
      assert P.delete(gone), what
      [[0, -1000, 10], [0, -5000, 40]].each do |eye|
        assert_equal true, VorluxExt.set_camera_pos(eye.map { |c| c * INCHES }, [0, 0, 0], [0, 0, 1]), what
        assert_equal [eye[0], eye[2], -eye[1]], pin(camera, 133).map { |c| c.round(3) }, "#{what}: the camera moved"
        assert_equal 24, type_of(kernel), "#{what}: the direct-light kernel"
        assert_in_delta expected_epsilon, pin(kernel, 144), 1e-9, "#{what}: the epsilon followed the camera to #{eye}"
      end
      refute live?(gone), what
      assert stream_mesh(7810, triangles(1)) if what == 'mesh'
      assert_equal true, VorluxExt.apply_geometry, what
    end
  end

  # The user deletes the sandbox graph itself: the window's records go with
  # it, and the next opening makes a new one.
  def test_deleted_sandbox
    base = 5800
    scene_id, spare = open_with_two_materials(base)
    gone = sandbox
    assert P.delete(gone)
    refute live?(spare)
    assert_nil ExtMaterials.serialize_material(base + 2), 'its link went with the sandbox'
    assert_equal true, VorluxExt.apply_geometry
    assert_equal [nil], slot_inputs(base + 20)
    # The window lost its sandbox: updates rebuild the materials, and the
    # next opening makes a new sandbox and moves them there.
    assert_equal true, ExtMaterial.update(material(base + 1, name: "Brick #{base}", link: scene_id))
    assert_equal true, ExtMaterial.update(material(base + 2, name: "Spare #{base}"))
    assert serialized_name?(base + 1, "Scene #{base}")
    assert serialized_name?(base + 2, "Spare #{base}")
    assert_equal true, VorluxExt.apply_geometry
    assert_equal true, VorluxExt.show_window(0)
    refute_equal gone, sandbox
    assert live?(sandbox)
    moved = link_named("Spare #{base}")
    assert live?(moved)
    assert_equal [moved], slot_inputs(base + 20)
  end
end
