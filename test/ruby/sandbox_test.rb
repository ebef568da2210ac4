# The sandbox of the engine window as a user meets it: a mirrored model's
# materials move into the sandbox when the window opens, laid out side by
# side with link nodes below them that the model's material maps now use;
# materials the front end updates while the window is open follow them
# there, and what the user breaks in the editor is collected. Read back
# through the engine probe. Ids are per test: the mirror persists.
require 'test_helper'
require 'model_helpers'
require_relative 'support/render_scene_helpers'

class SandboxTest < Minitest::Test
  include ModelHelpers
  include RenderScene

  def teardown
    P.close_window if P.window_visible?
    VorluxPlugin::FakeCalls.reset
  end

  # The "update" Array of an own material (entry 9: a stored graph).
  def material(id, name: "m#{id}", link: -1, graph: '')
    [id, name, [200, 120, 40], '', 1, 1, 1.0, 0, link, graph, [], []]
  end

  # A stored graph: the layered material `name` over a diffuse `inner` (a
  # material only another material uses), with a free image.
  def graph_text(name, inner: "#{name} base")
    VorluxTest.dedent(<<-XML)
      <?xml version="1.0" encoding="utf-8"?>
      <vorluxScene format="1" version="3080100">
       <node id="1" type="34" name="#{name} image" x="0" y="0" flags="0"/>
       <node id="2" type="17" name="#{inner}" x="0" y="0" flags="0">
        <pin index="0" id="30" name="diffuse" link="1"/>
       </node>
       <node id="3" type="121" name="#{name}" x="0" y="0" flags="0">
        <pin index="0" id="30" name="diffuse" link="2"/>
       </node>
      </vorluxScene>
    XML
  end

  # Definition `id` (mesh "mesh <id>") with one triangle per material id,
  # placed once and listed at the top level with the others.
  def paint(id, material_ids)
    ExtDefinition.add(id, [], [])
    faces = material_ids.each_with_index.map { |m, k| [k + 1, m, k, k + 1] }
    assert stream_mesh(id, triangles(material_ids.size), faces: faces)
    ExtInstance.add(id + 1, id, -1, identity, nil, false)
  end

  def sandbox
    P.window_default_graph
  end

  def owned(graph)
    P.owned_items(graph).map { |h| [h, P.describe(h)] }
  end

  def root_materials
    owned(P.root).select { |_, d| d['kind'] == 'node' && MATERIAL_TYPES.include?(d['type']) }
  end

  def root_material_names
    root_materials.map { |_, d| d['name'] }
  end

  # Link handle => material copy handle, in sandbox order.
  def links
    owned(sandbox).select { |_, d| d['type'] == LINK }.map { |h, _| [h, P.input(h, 82)] }.to_h
  end

  def link_named(name)
    found = links.find { |_, m| P.describe(m)['name'] == name }
    found && found.first
  end

  # The free nodes of the sandbox that a link node reaches, the link included.
  def tree(link)
    seen = []
    walk = lambda do |node|
      return if seen.include?(node) || P.describe(node)['graph_owner'] != sandbox
      seen << node
      scene_node = probe_free_node(node)
      scene_node['pins'].each { |pin| walk.call(P.input(node, pin['name'])) if pin['link'] }
    end
    walk.call(link)
    seen
  end

  # The probe scene's hash of a free node of the sandbox (for its pins).
  def probe_free_node(handle)
    d = P.describe(handle)
    graph = P.scene['items'].find { |i| i['kind'] == 'graph' && i['name'] == 'Vorlux Sandbox' }
    graph['items'].find { |i| i['name'] == d['name'] && i['type'] == d['type'] && i['position'] == d['position'] }
  end

  # The material map of definition `id`'s scatter and its slot inputs.
  def slot_inputs(id)
    map = scatters_of(id).first.material_map
    P.attribute(mesh_node(id), 63).map { |slot| P.input(map, slot) }
  end

  def box(nodes)
    xs = nodes.map { |n| P.describe(n)['position'][0] }
    ys = nodes.map { |n| P.describe(n)['position'][1] }
    [xs.min, ys.min, xs.max, ys.max]
  end

  # Three host materials: one linked to a scene material, one used by
  # nothing, and one whose stored graph holds a material only it uses.
  def test_opening_moves_the_models_materials_into_the_sandbox
    skip 'needs ExtMaterials.create_new_material' unless ExtMaterials.respond_to?(:create_new_material)
    scene_id = ExtMaterials.create_new_material(1, [0, 'Scene brick', [180, 40, 30], '', 1, 1, 1])
    assert_operator scene_id, :>=, 20_000
    assert ExtMaterial.update(material(801, name: 'Brick', link: scene_id))
    assert ExtMaterial.update(material(802, name: 'Spare'))
    assert ExtMaterial.update(material(803, name: 'Coat', graph: graph_text('Coat', inner: 'Undercoat')))
    paint(810, [801, 803])
    paint(820, [801])
    top_level(811, 821)
    assert VorluxExt.apply_geometry

    assert VorluxExt.show_window(0)
    assert_empty root_material_names
    assert_equal 2, links.size
    brick = link_named('Scene brick')
    coat = link_named('Coat')
    refute_nil brick
    refute_nil coat
    # The first (scene order) tree: left edge at 300, lower edge at 0; the
    # second 300 right of the first, lower edges level.
    first = box(tree(brick))
    second = box(tree(coat))
    assert_equal [300.0, 0.0], [first[0], first[3]]
    assert_equal [first[2] + 300, 0.0], [second[0], second[3]]
    # Each link 100 below the middle of its tree's lower edge.
    [[brick, first], [coat, second]].each do |link, _|
      rest = tree(link) - [link]
      left, _, right, bottom = box(rest)
      assert_equal [(left + right) / 2, bottom + 100], P.describe(link)['position']
      assert_equal 4, P.describe(link)['flags']
    end
    # The material only another one used came along inside its tree.
    undercoat = P.input(links[coat], 30)
    assert_equal 'Undercoat', P.describe(undercoat)['name']
    assert_equal sandbox, P.describe(undercoat)['graph_owner']

    # Every former user now uses the links, named after their geometry.
    assert_equal [brick, coat], slot_inputs(810)
    assert_equal [brick], slot_inputs(820)
    assert_equal 'Link to mesh 810 etc', P.describe(brick)['name']
    assert_equal 'Link to mesh 810', P.describe(coat)['name']

    # The front end sends Coat again while the user works: its users stay on
    # the link, whose new name stays, and the rebuilt node is collected.
    assert P.rename(coat, 'My coat')
    assert ExtMaterial.update(material(803, name: 'Coat', graph: graph_text('Coat', inner: 'Undercoat')))
    assert_equal 'My coat', P.describe(coat)['name']
    assert_equal [brick, coat], slot_inputs(810)
    assert_empty root_material_names
    assert_equal 2, links.size
    # Now a record carries 803: a further update is not moved, and its faces
    # keep rendering with it through later collections.
    assert ExtMaterial.update(material(803, name: 'Coat', graph: graph_text('Coat', inner: 'Undercoat')))
    assert_includes root_material_names, 'Coat'
    assert_equal 2, links.size
    rebuilt = slot_inputs(810)[1]
    assert_equal 'Coat', P.describe(rebuilt)['name']
    assert ExtMaterial.update(material(804, name: 'Extra', graph: graph_text('Extra')))
    refute_nil link_named('Extra')
    assert_equal [brick, rebuilt], slot_inputs(810)
    assert_equal 'Undercoat', P.describe(P.input(rebuilt, 30))['name']
  end

  def test_updates_while_open_hidden_paused_stopped_and_after_a_user_delete
    assert ExtMaterial.update(material(901, name: 'Paint', graph: graph_text('Paint')))
    paint(910, [901])
    top_level(911, 931)
    assert VorluxExt.apply_geometry
    assert VorluxExt.show_window(0)
    paint_link = link_named('Paint')
    refute_nil paint_link
    paint_copy = links[paint_link]
    assert_equal [paint_link], slot_inputs(910)
    assert_equal 'Link to mesh 910', P.describe(paint_link)['name']

    # Id 0 is always moved; updated again, its users join the same link.
    assert ExtMaterial.update(material(0, name: 'Zero', graph: graph_text('Zero')))
    zero = link_named('Zero')
    refute_nil zero
    assert ExtMaterial.update(material(0, name: 'Zero', graph: graph_text('Zero')))
    assert_equal zero, link_named('Zero')
    assert_empty root_material_names

    # Paused: nothing moves (and the next collection takes the material
    # from the root graph).
    VorluxExt.block_updates(true)
    assert ExtMaterial.update(material(902, name: 'Idle', graph: graph_text('Idle')))
    assert_includes root_material_names, 'Idle'
    assert_nil link_named('Idle')
    VorluxExt.block_updates(false)

    # The user deletes Paint's link: the next collection (any later move)
    # destroys the copy; the faces' slot is empty.
    assert P.delete(paint_link)
    assert ExtMaterial.update(material(903, name: 'Later', graph: graph_text('Later')))
    refute_nil link_named('Later')
    assert P.destroyed?(paint_copy)
    assert_nil link_named('Paint')
    assert_equal [nil], slot_inputs(910)

    # Hidden without the close callback: forgotten, nothing moves.
    assert P.hide_window
    assert ExtMaterial.update(material(904, name: 'Hidden', graph: graph_text('Hidden')))
    assert_includes root_material_names, 'Hidden'
    assert_equal false, VorluxExt.check_window?

    # Opened again with a material on faces in the root graph: a new sandbox
    # takes it.
    paint(930, [904])
    assert VorluxExt.apply_geometry
    old = sandbox
    assert VorluxExt.show_window(0)
    refute_equal old, sandbox
    assert_empty root_material_names
    hidden = link_named('Hidden')
    refute_nil hidden
    assert_equal [hidden], slot_inputs(930)

    # The user closes it (stopped): an update stays in the root graph.
    assert P.close_window
    assert_equal 1, VorluxPlugin::FakeCalls.calls.count { |name, *| name == :embed_model_in_skp }
    assert ExtMaterial.update(material(905, name: 'Closed', graph: graph_text('Closed')))
    assert_includes root_material_names, 'Closed'
    paint(930, [905])
    assert VorluxExt.apply_geometry
    kept = sandbox
    assert VorluxExt.show_window(0)
    assert_empty root_material_names
    refute_nil link_named('Closed')
    refute_equal kept, sandbox

    # Reopened with nothing to move: the same sandbox, contents and all.
    assert P.close_window
    kept = sandbox
    held = links.keys
    assert VorluxExt.show_window(0)
    assert_equal kept, sandbox
    assert_equal held, links.keys
  end
end
