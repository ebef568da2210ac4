# What the main log tells a support engineer about the work: one INFO line
# per application, material update, page, proxy and change of the render
# state, each naming what it did; a stranger's names cannot forge a line.
require 'test_helper'
require 'model_helpers'
require 'render_scene_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class MainLogTest < Minitest::Test
  include ModelHelpers
  include RenderScene

  def teardown
    top_level
  end

  def info_lines_during(fragment)
    mark = log_mark
    yield
    log_since(mark).lines.select { |l| l.start_with?('I') && l.include?(fragment) }.map(&:chomp)
  end

  def test_each_application_says_full_or_incremental_and_what_it_wrote
    define(701, count: 2)
    ExtInstance.add(702, 701, -1, translation(1, 0, 0), nil, false)
    ExtInstance.add(703, 701, -1, translation(2, 0, 0), nil, false)
    top_level(702, 703)
    full = info_lines_during('Geometry applied') { VorluxExt.apply_geometry }
    assert_equal 1, full.size, full.inspect
    assert_match(/Geometry applied \(full\): \d+ meshes; \d+ placement records written with \d+ placements; [\d.]+ ms/,
                 full[0])

    ExtInstance.update(702, 701, -1, translation(5, 0, 0), nil, true)
    moved = info_lines_during('Geometry applied') { VorluxExt.apply_geometry }
    assert_equal 1, moved.size, moved.inspect
    assert_match(/\(incremental\): \d+ meshes; 1 placement records written with 2 placements;/, moved[0])
  end

  def test_a_material_update_names_the_material_on_one_line_whatever_its_name
    lines = info_lines_during('Material update 7101') do
      ExtMaterial.update([7101, "Wood\nE0101 forged line", [10, 20, 30], '', 1, 1, 1.0, 0, -1, '', [], []])
    end
    assert_equal ['Material update 7101 "Wood\\nE0101 forged line": own material, no texture, 0 carried texture ' \
                  'file(s), no edited graph: applied'], lines.map { |l| l.sub(/\A[^\]]*\] /, '') }
    refused = info_lines_during('Material update -1') do
      ExtMaterial.update([-1, 'none', [1, 2, 3], '', 1, 1, 1.0, 0, -1, '', [], []])
    end
    assert_match(/refused \(no material id\)\z/, refused.join)
  end

  def test_pages_proxies_and_render_states_are_logged
    xml = VorluxExt.get_render_target_xml('Default View')
    built = info_lines_during('Page "Second"') { VorluxExt.set_render_target_xml('Second', xml) }
    assert_match(/render target built from its XML \(\d+ bytes\)/, built.join)
    refused = info_lines_during('Page "Third"') { VorluxExt.set_render_target_xml('Third', 'not xml') }
    assert_match(/was not accepted; the page stays as it was/, refused.join)
    again = info_lines_during('Page "Second"') { VorluxExt.set_render_target_xml('Second', xml) }
    assert_match(/is current again/, again.join)

    define(711)
    missing = File.join(VorluxTest.home, 'no such proxy.obj')
    lines = info_lines_during('Proxy not loaded') { ExtDefinition.set_proxy(711, missing) }
    assert_equal 1, lines.size, lines.inspect
    assert_includes lines[0], missing.inspect

    VorluxExt.update_and_restart
    states = info_lines_during('Rendering ') do
      VorluxExt.block_updates(true)
      VorluxExt.block_updates(true)
      VorluxExt.block_updates(false)
    end
    assert_equal ['Rendering running -> paused', 'Rendering paused -> running'],
                 states.map { |l| l.sub(/\A[^\]]*\] /, '') }
  end
end
