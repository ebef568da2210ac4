# Pages: each page's render target leaves as engine scene text and comes
# back when the page becomes current, as the front end drives it.
require_relative 'support/render_scene_helpers'
require 'model_helpers'
require 'rexml/document'

class PagesTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  GEOMETRY = 111
  SETTER_PINS = { 'camera' => CAMERA, 'environment' => ENVIRONMENT, 'imager' => IMAGER, 'kernel' => KERNEL,
                  'postproc' => POSTPROC }.freeze
  # Types the page never brings along: geometry, meshes, maps, materials.
  SCENE_TYPES = [3, 1, 5, 17, 16, 120, 2, 19, 20, 18, 121].freeze

  # The model is placed once: a geometry group feeds the render targets.
  def setup
    @@model ||= begin
      define(9001)
      ExtInstance.add(9002, 9001, -1, identity, nil, false)
      top_level(9002)
      VorluxExt.apply_geometry
    end
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    VorluxExt.update_and_restart
  end

  def default_view_xml
    @@default_view_xml ||= VorluxExt.get_render_target_xml('Default View')
  end

  def targets_named(name)
    P.nodes(56).select { |n| P.describe(n)['name'] == name }
  end

  def page_target(name)
    found = targets_named(name)
    assert_equal 1, found.size, "one render target named #{name}"
    found.first
  end

  def group
    P.nodes(3).first
  end

  # The top-level elements of an exported text.
  # The node type on each setter's pin of `target`, by setter name.
  def pin_types(target)
    SETTER_PINS.map { |name, id| [name, P.describe(input(id, target))['type']] }.to_h
  end

  def top_level_elements(xml)
    REXML::Document.new(xml).root.elements.to_a
  end

  def test_export_holds_the_render_target_alone
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 1 }, 'camera' => { 'type' => 0, 'fov' => 40 }))
    xml = VorluxExt.get_render_target_xml('Default View')
    top = top_level_elements(xml)
    assert_equal [%w[node 56]], top.map { |e| [e.name, e.attributes['type']] }
    assert_equal 'Default View', top.first.attributes['name']
    assert_equal '3080100', REXML::Document.new(xml).root.attributes['version']
    geometry = REXML::XPath.first(top.first, "pin[@id='#{GEOMETRY}']")
    assert_nil geometry.attributes['link'], 'nothing linked to the geometry pin'
    assert_empty geometry.elements.to_a
    refute_nil P.input(target, GEOMETRY), 'the scene keeps its geometry link'
    types = REXML::XPath.match(top.first, '//node').map { |e| e.attributes['type'].to_i }
    assert_empty types & SCENE_TYPES, 'no geometry, mesh or material in the text'
    SETTER_PINS.each_value do |id|
      pin_element = REXML::XPath.first(top.first, "pin[@id='#{id}']")
      assert_equal 1, pin_element.elements.size, "pin #{id} holds its internal node"
    end
  end

  def test_export_of_a_page_without_render_target_is_that_of_the_engine
    assert_equal VorluxExt.get_render_target_xml('Default View'), VorluxExt.get_render_target_xml('No such page')
  end

  # Export, then import under a new name: a second render target, current,
  # with the same inputs and the same geometry, the setters pointed at it.
  def test_a_new_page_is_built_from_the_text
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 1 },
                                        'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 12.5 }))
    VorluxExt.set_camera_view(42, false)
    first = target
    before = pin_types(first)
    xml = VorluxExt.get_render_target_xml('Default View')
    P.clear_render_calls
    assert_equal true, VorluxExt.set_render_target_xml('Page built', xml)

    page = page_target('Page built')
    refute_equal first, page
    assert_equal first, target, 'the engine gets the new target with the next update'
    assert_equal [], P.render_calls
    assert_equal 4, P.describe(page)['flags']
    assert_equal before, pin_types(page)
    SETTER_PINS.each_value do |id|
      refute_equal input(id, first), input(id, page), "pin #{id}: a copy of its own"
      assert P.describe(input(id, page))['pin_owned'], "pin #{id}: internal"
    end
    assert_in_delta 12.5, pin(input(231, input(ENVIRONMENT, page)), 91), 1e-5
    assert_in_delta pin(input(CAMERA, first), 53), pin(input(CAMERA, page), 53), 1e-6
    assert_equal pin(input(KERNEL, first), 144), pin(input(KERNEL, page), 144)
    assert_equal input(GEOMETRY, first), input(GEOMETRY, page), 'the same geometry input'
    assert_equal group, input(GEOMETRY, page)
    assert_equal xml.sub('name="Default View"', 'name="Page built"'), VorluxExt.get_render_target_xml('Page built'),
                 'every input and value came along'

    VorluxExt.update_and_restart
    assert_equal page, target
    # Every setter now writes into the page's nodes, none into the first's.
    first_latitude = pin(input(231, input(ENVIRONMENT, first)), 91)
    first_fov = pin(input(CAMERA, first), 53)
    VorluxExt.set_camera_view(20, false)
    VorluxExt.set_scene_params(settings('environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => -8 }))
    assert_in_delta(-8, pin(sun, 91), 1e-5)
    assert_in_delta first_latitude, pin(input(231, input(ENVIRONMENT, first)), 91), 1e-6
    assert_in_delta first_fov, pin(input(CAMERA, first), 53), 1e-6
    refute_in_delta first_fov, pin(camera, 53), 1e-3
  end

  def test_an_existing_page_is_switched_to_and_its_text_ignored
    VorluxExt.set_render_target_xml('Kept page', default_view_xml)
    VorluxExt.update_and_restart
    kept = page_target('Kept page')
    kept_camera = input(CAMERA, kept)
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    VorluxExt.update_and_restart
    refute_equal kept, target

    kept_kernel_type = type_of(input(KERNEL, kept))
    VorluxExt.set_scene_params(settings('kernel' => { 'kernelType' => 1 }))
    refute_equal kept_kernel_type, type_of(kernel), 'the other text has another kernel'
    other = VorluxExt.get_render_target_xml('Default View')
    P.clear_render_calls
    VorluxExt.set_render_target_xml('Kept page', other)
    assert_equal kept, target, 'the engine has it at once'
    assert_equal ['setRenderTargetNode'], P.render_calls
    assert_equal [kept], targets_named('Kept page')
    assert_equal kept_camera, input(CAMERA, kept), 'unchanged'
    assert_equal kept_kernel_type, type_of(kernel), 'the kernel setter follows the page'
    refute P.destroyed?(kept)
  end

  def test_default_view_is_rebuilt_on_every_call
    first = page_target('Default View')
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    second = page_target('Default View')
    refute_equal first, second
    assert P.destroyed?(first)
    assert_equal group, input(GEOMETRY, second), "the engine's render target's geometry"
    assert_nil target, 'the engine has no render target until the next update'
    VorluxExt.set_render_target_xml('Default View', default_view_xml)
    assert P.destroyed?(second)
    assert_equal group, input(GEOMETRY, page_target('Default View')), 'the shared geometry group then'
    VorluxExt.update_and_restart
    assert_equal page_target('Default View'), target
  end

  # The render target's text with the node on `pin_id` made a free node of
  # the scene linked to that pin (of `type`, when given), as a text written
  # by another tool may hold it.
  def xml_with_free_input(pin_id, type = nil)
    doc = REXML::Document.new(default_view_xml)
    pin_element = REXML::XPath.first(doc.root, "node[@type='56']/pin[@id='#{pin_id}']")
    node = pin_element.elements.first
    node.attributes['type'] = type.to_s if type
    node.attributes['id'] = '900'
    pin_element.delete_element(node)
    doc.root.add_element(node)
    pin_element.attributes['link'] = '900'
    doc.to_s
  end

  def test_free_inputs_are_copied_into_the_scene_unless_they_belong_to_it
    cases = [
      # what, pin, type the text links, expected type on the pin, free?
      ['a free kernel', KERNEL, nil, 24, true],
      ['a free camera', CAMERA, nil, 13, true],
      ['a material where the imager goes', IMAGER, 17, 15, false],
      ['a geometry group where the kernel goes', KERNEL, 3, 24, false],
    ]
    cases.each do |what, pin_id, type, expected, free|
      name = "Free input #{what}"
      before = P.owned_items(P.root).size
      VorluxExt.set_render_target_xml(name, xml_with_free_input(pin_id, type))
      page = page_target(name)
      node = input(pin_id, page)
      assert_equal expected, type_of(node), what
      assert_equal !free, P.describe(node)['pin_owned'], what
      if free
        assert_equal P.root, P.describe(node)['graph_owner'], "#{what}: a free node of the scene"
        assert_equal before + 2, P.owned_items(P.root).size, "#{what}: the target and its input"
      else
        assert_equal before + 1, P.owned_items(P.root).size, "#{what}: nothing of the scene's kind comes along"
      end
    end
  end

  def test_text_without_a_render_target_changes_nothing
    camera_only = default_view_xml.sub(/type="56"/, 'type="13"')
    cases = [
      ['not XML', 'this is no scene', nil],
      ['empty', '', nil],
      ['another root element', '<scene/>', nil],
      ['a scene without items', '<vorluxScene format="1" version="3080100"/>', nil],
      ['a scene whose only node is no render target', camera_only, nil],
      ['an import the engine refuses', default_view_xml, :fail_import],
      ['no graph to import into', default_view_xml, :fail_root_graph_creation],
      ['no render target can be made', default_view_xml, :fail_node_creation],
    ]
    VorluxExt.set_render_target_xml('Other page', default_view_xml)
    current = targets_named('Other page').first
    cases.each do |what, xml, failure|
      before = [P.nodes(56).sort, P.nodes(0).size]
      name = "Broken page #{what}"
      switch = failure == :fail_node_creation ? [failure, 56, true] : [failure, true]
      with_failure(failure && switch) do
        assert_equal true, VorluxExt.set_render_target_xml(name, xml), what
      end
      assert_equal before, [P.nodes(56).sort, P.nodes(0).size], what
      assert_empty targets_named(name), what
      # The current page is still "Other page": the next update renders it.
      VorluxExt.update_and_restart
      assert_equal current, target, what
    end
  end

  def with_failure(switch)
    P.public_send(*switch) if switch
    yield
  ensure
    P.reset_failures
  end
end
