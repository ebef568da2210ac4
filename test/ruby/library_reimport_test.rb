# A material library imported again: the materials of an engine scene file
# used as a proxy become library materials (ids 10000 and up, with UI names);
# importing the file again after clear_proxies rewrites the same ids. A host
# material linked to a library id keeps painting its faces across the
# re-import, also when no engine link used its node yet.
require 'fileutils'
require 'test_helper'
require 'model_helpers'
require 'tmpdir'

VorluxTest.load_plugin
VorluxTest.load_probe

class LibraryReimportTest < Minitest::Test
  include ModelHelpers

  SQUARE = File.expand_path('../data/proxies', __dir__)

  def setup
    # Library ids start again at 10000.
    ExtMaterials.clean_scene_materials
    @dir = Dir.mktmpdir('library')
    FileUtils.cp([File.join(SQUARE, 'square.vxs'), File.join(SQUARE, 'square.obj')], @dir)
    @library = File.join(@dir, 'square.vxs')
  end

  def teardown
    top_level
    VorluxExt.clear_proxies
    FileUtils.rm_rf(@dir)
  end

  # The library id whose UI material is called `name`.
  def library_id(name)
    (10_000...10_010).find { |id| ExtMaterials.get_material_name(id) == name }
  end

  # The material node on the mesh slot of face 1 of definition `id`, after
  # an application.
  def face_material(id)
    assert VorluxExt.apply_geometry
    map = ModelHelpers.scatters_of(id).first.material_map
    slot = VorluxProbe.attribute(mesh_node(id), 114).first
    VorluxProbe.input(map, VorluxProbe.attribute(mesh_node(id), 63)[slot])
  end

  def test_a_linked_host_material_keeps_painting_after_a_reimport
    # The library, imported through a proxy.
    define(700)
    ExtInstance.add(701, 700, -1, translation(7, 0, 0), nil, false)
    assert ExtDefinition.set_proxy(700, @library)
    red = library_id('red')
    refute_nil red, 'the library materials have UI names'
    refute_nil library_id('green')

    # A host material linked to it; nothing in the engine links its node
    # yet (no faces use it).
    assert ExtMaterial.update([702, 'Red paint', [255, 0, 0], '', 1, 1, 1.0, 0, red, '', [], []])

    # Imported again.
    assert VorluxExt.clear_proxies
    ExtDefinition.update_proxy(700)
    assert_equal red, library_id('red'), 'the set keeps its ids'
    assert ExtDefinition.add(705, [], [])
    assert stream_mesh(705, triangles(1), faces: [[1, 702, 0, 1]])
    ExtInstance.add(706, 705, -1, translation(0, 5, 0), nil, false)
    top_level(701, 706)

    painted = face_material(705)
    refute_nil painted, 'the faces have a material'
    refute VorluxProbe.destroyed?(painted)
    assert_equal 'red', VorluxProbe.describe(painted)['name']

    # The next update of the host material takes the re-imported node, and
    # the faces follow it.
    assert ExtMaterial.update([702, 'Red paint', [255, 0, 0], '', 1, 1, 1.0, 0, red, '', [], []])
    again = face_material(705)
    refute_nil again
    assert_equal 'red', VorluxProbe.describe(again)['name']
    refute VorluxProbe.destroyed?(again)
  end

  def test_a_reimport_replaces_unused_nodes_and_their_ui_materials
    define(710)
    ExtInstance.add(711, 710, -1, translation(8, 0, 0), nil, false)
    top_level(711)
    assert ExtDefinition.set_proxy(710, @library)
    names = -> { VorluxProbe.nodes(17).reject { |n| VorluxProbe.destroyed?(n) }.map { |n| probe_name(n) }.sort }
    before = names.call
    ids = %w[red green].map { |name| library_id(name) }
    VorluxExt.clear_proxies
    ExtDefinition.update_proxy(710)
    assert_equal before, names.call, 'no stray copies pile up'
    assert_equal ids, %w[red green].map { |name| library_id(name) }
  end
end
