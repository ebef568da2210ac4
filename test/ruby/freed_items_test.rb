# The engine frees destroyed items. Here it keeps none (keep_destroyed 0),
# as an engine without tombstones would, while the front end runs its usual
# sequences (streaming, re-streaming and re-mapping, pages, scene resets):
# the plug-in must never touch an item after it destroyed it. Under the
# sanitizer build any such use is a use after free; in every build the
# plug-in's results stay right and nothing is left behind.
require 'test_helper'
require 'model_helpers'
require 'json'

VorluxTest.load_plugin
VorluxTest.load_probe

class FreedItemsTest < Minitest::Test
  include ModelHelpers

  DEFS = [101, 102, 103].freeze
  PROXIES = File.expand_path('../data/proxies', __dir__)

  def setup
    VorluxProbe.keep_destroyed(0)
  end

  def teardown
    VorluxProbe.keep_destroyed(1024)
  end

  def material(id, rgb)
    [id, "paint #{id}", rgb, '', 1, 1, 1.0, 0, -1, '', [], []]
  end

  # Streams, places, paints and applies; then changes and applies again.
  def model_cycle(k)
    [501, 502].each { |m| ExtMaterial.update(material(m, [k % 256, 100, 0])) }
    DEFS.each_with_index do |d, i|
      ExtDefinition.add(d, [], [])
      stream_mesh(d, triangles(2 + i))
    end
    VorluxExt.flush_model_entities
    DEFS.each_with_index do |d, i|
      ExtInstance.add(1000 + i, d, 501 + i % 2, translation(10 * i, 0, 0), nil, false)
      VorluxExt.define_model_entity(1000 + i)
    end
    assert_equal true, VorluxExt.apply_geometry
    stream_mesh(DEFS[k % DEFS.size], triangles(3))
    ExtInstance.update(1000, DEFS[0], 502, translation(0, 0, k), nil, true)
    assert_equal true, VorluxExt.apply_geometry
    VorluxExt.update_and_restart
  end

  def test_cycles_pages_and_resets_touch_nothing_freed
    model_cycle(0)
    live = VorluxProbe.live_item_count
    (1..5).each do |k|
      model_cycle(k)
      xml = VorluxExt.get_render_target_xml('Default View')
      assert_equal true, VorluxExt.set_render_target_xml('Default View', xml)
      assert_equal true, VorluxExt.set_render_target_xml("Page #{k}", xml)
      assert_equal true, VorluxExt.set_render_target_xml('Default View', xml)
      VorluxExt.set_scene_params(JSON.generate('camera' => { 'type' => 0, 'fov' => 30 + k }))
      # Proxies come and go: a package and an OBJ, reloaded.
      ExtDefinition.set_proxy(DEFS[1], File.join(PROXIES, k.odd? ? 'square.vxpk' : 'square.obj'))
      assert_equal true, VorluxExt.apply_geometry
      VorluxExt.clear_proxies
      ExtDefinition.update_proxy(DEFS[1])
      ExtDefinition.clear_proxy(DEFS[1]) if k == 3
      VorluxExt.update_and_restart
    end
    VorluxExt.reset_scene
    VorluxExt.update_and_restart
    model_cycle(9)
    assert_operator VorluxProbe.live_item_count, :<=, live + 5 * 40, 'pages add their render targets only'
  end

  # Re-streaming, re-mapping, page get+set and scene resets recreate nodes:
  # once settled, each leaves the engine with as many items as before.
  def test_repeated_cycles_leave_nothing_behind
    steps = {
      'model cycle' => -> { model_cycle(3) },
      'page get+set' => lambda {
        VorluxExt.set_render_target_xml('Default View', VorluxExt.get_render_target_xml('Default View'))
        VorluxExt.update_and_restart
      },
      'reset' => lambda {
        model_cycle(4)
        VorluxExt.reset_scene
        VorluxExt.update_and_restart
      }
    }
    steps.each do |what, step|
      step.call
      live = VorluxProbe.live_item_count
      3.times { step.call }
      assert_equal live, VorluxProbe.live_item_count, what
    end
  end
end
