# The engine probe on its own: scene data, handles, the user actions it
# offers and its argument checks. The plug-in is not loaded here; the probe
# links the engine directly.
require 'minitest/autorun'
require 'vorlux_probe_helpers'
require 'dedent'

class EngineProbeTest < Minitest::Test
  include VorluxProbeHelpers

  SCENE = VorluxTest.dedent(<<-XML)
    <?xml version="1.0" encoding="utf-8"?>
    <vorluxScene format="1" version="3080100">
     <node id="1" type="17" name="Red" x="1.5" y="-2" flags="4">
      <pin index="0" id="30" name="diffuse">
       <node type="33" name="RGB color">
        <attr id="185" name="value" type="8">0.8 0.1 0.1</attr>
       </node>
      </pin>
     </node>
     <node id="2" type="1" name="Mesh">
      <attr id="63" name="materialNames" type="11" array="true">
       <item>mat_1</item>
      </attr>
      <attr id="41" name="smoothAngle" type="6">12.5</attr>
     </node>
     <graph type="1" name="Vorlux Sandbox">
      <node id="3" type="30007" name="Link to Mesh">
       <pin index="0" id="82" name="input" link="1"/>
      </node>
     </graph>
    </vorluxScene>
  XML

  def setup
    VorluxProbe.reset_failures
    VorluxProbe.reset_project
    assert VorluxProbe.import_scene(SCENE), VorluxProbe.last_scene_error
  end

  def test_scene_as_text_and_as_data
    assert_match(/<vorluxScene format="1"/, VorluxProbe.scene_text)
    scene = VorluxProbe.scene
    red = probe_nodes_of_type(17, scene).first
    assert_equal 'Red', red['name']
    assert_equal [1.5, -2.0], red['position']
    assert_equal 4, red['flags']
    colour = probe_pin_input(probe_pin(red, 30), scene)
    assert_equal 33, colour['type']
    assert_in_delta 0.8, colour['attributes']['value'][0], 1e-6
    mesh = probe_nodes_of_type(1, scene).first
    assert_equal ['mat_1'], mesh['attributes']['materialNames']
    assert_kind_of Float, mesh['attributes']['smoothAngle']
    assert_equal 41, mesh['attribute_ids']['smoothAngle']
    link = probe_nodes_of_type(30007, scene).first
    assert_equal red, probe_pin_input(probe_pin(link, 'input'), scene)
  end

  def test_handles_read_attributes_pins_and_inputs
    red = VorluxProbe.nodes(17).first
    colour = VorluxProbe.input(red, 30)
    assert_equal 33, VorluxProbe.describe(colour)['type']
    assert VorluxProbe.describe(colour)['pin_owned']
    assert_nil VorluxProbe.describe(colour)['graph_owner']
    assert_equal VorluxProbe.attribute(colour, 185), VorluxProbe.pin(red, 'diffuse')
    mesh = VorluxProbe.nodes(1).first
    assert_equal VorluxProbe.attribute(mesh, 41), VorluxProbe.attribute(mesh, 'smoothAngle')
    assert_kind_of Float, VorluxProbe.attribute(mesh, 41)
    assert_nil VorluxProbe.attribute(mesh, 9999)
    assert_nil VorluxProbe.input(red, 'noSuchPin')
  end

  def test_user_actions
    mesh = VorluxProbe.nodes(1).first
    assert_equal 12.5, VorluxProbe.attribute(mesh, 41)
    assert VorluxProbe.set_attribute(mesh, 41, 3.25)
    assert_equal 3.25, VorluxProbe.attribute(mesh, 41)
    assert VorluxProbe.rename(mesh, 'Renamed')
    assert_equal 'Renamed', VorluxProbe.describe(mesh)['name']
    red = VorluxProbe.nodes(17).first
    assert VorluxProbe.set_pin(red, 'diffuse', [0.25, 0.5, 0.75])
    assert_equal [0.25, 0.5, 0.75], VorluxProbe.pin(red, 30)
    link = VorluxProbe.nodes(30007).first
    assert VorluxProbe.delete(link)
    assert VorluxProbe.destroyed?(link)
    assert_empty VorluxProbe.nodes(30007)
    assert_raises(ArgumentError) { VorluxProbe.input(link, 82) }
    assert VorluxProbe.deliver_events
  end

  # Handles are item ids: one of an item the engine has since freed still
  # reads as destroyed, and never stands for a new item at its address.
  def test_handles_outlive_the_memory_of_their_items
    VorluxProbe.keep_destroyed(0)
    red = VorluxProbe.nodes(17).first
    assert VorluxProbe.delete(red)
    live = VorluxProbe.live_item_count
    assert VorluxProbe.import_scene(SCENE)  # new items, made after the free
    assert VorluxProbe.destroyed?(red)
    assert_equal 'destroyed', VorluxProbe.describe(red)['kind']
    assert_raises(ArgumentError) { VorluxProbe.pin(red, 30) }
    refute_includes VorluxProbe.nodes(17), red
    assert_operator VorluxProbe.live_item_count, :>, live
    assert_raises(ArgumentError) { VorluxProbe.keep_destroyed(-1) }
  ensure
    VorluxProbe.keep_destroyed(1024)
  end

  def test_failure_switches
    with_probe_failure(:fail_import, true) do
      refute VorluxProbe.import_scene(SCENE)
    end
    assert VorluxProbe.fail_node_creation(17, true)
    VorluxProbe.reset_failures
    assert VorluxProbe.fail_shared_start('no licence')
    assert VorluxProbe.fail_shared_start(nil)
    refute VorluxProbe.import_scene('not a scene')
    refute_empty VorluxProbe.last_scene_error
  end

  def test_render_log_and_window_without_one
    assert_kind_of Array, VorluxProbe.render_calls
    assert VorluxProbe.clear_render_calls
    assert_empty VorluxProbe.render_calls
    refute VorluxProbe.window?
    refute VorluxProbe.close_window
    refute VorluxProbe.hide_window
    assert_nil VorluxProbe.layout_xml
    assert_equal [], VorluxProbe.editors
  end

  def test_bad_arguments_raise_the_usual_errors
    red = VorluxProbe.nodes(17).first
    assert_raises(ArgumentError) { VorluxProbe.attribute(12_345, 1) }
    assert_raises(ArgumentError) { VorluxProbe.describe(-1) }
    assert_raises(ArgumentError) { VorluxProbe.attribute('x', 1) }
    assert_raises(TypeError) { VorluxProbe.nodes('17') }
    assert_raises(TypeError) { VorluxProbe.rename(red, 5) }
    assert_raises(ArgumentError) { VorluxProbe.import_scene("a\0b") }
    assert_raises(ArgumentError) { VorluxProbe.set_pin(red, 30, Object.new) }
    assert_raises(ArgumentError) { VorluxProbe.set_attribute(red, 9999, 1) }
    assert_raises(RangeError) { VorluxProbe.nodes(2**40) }
    assert_raises(ArgumentError) { VorluxProbe.set_pin(red, 'noSuchPin', 1.0) }
  end
end
