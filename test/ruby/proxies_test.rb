# Geometry proxies as the front end uses them: a definition is given an OBJ
# file, an engine scene file or an engine package through
# ExtDefinition.set_proxy, placed by an instance and applied; the engine's
# scene is read back through the probe. Broken and missing files leave the
# definition's own mesh in place.
require 'test_helper'
require 'model_helpers'
require 'tmpdir'

VorluxTest.load_plugin
VorluxTest.load_probe

class ProxiesTest < Minitest::Test
  include ModelHelpers

  DATA = File.expand_path('../data/proxies', __dir__)
  SQUARE_OBJ = File.join(DATA, 'square.obj')
  SQUARE_VXS = File.join(DATA, 'square.vxs')
  SQUARE_VXPK = File.join(DATA, 'square.vxpk')

  def setup
    @dir = Dir.mktmpdir('proxies')
  end

  def teardown
    top_level
    VorluxExt.clear_proxies
    FileUtils.rm_rf(@dir)
  end

  # Definition `id` with a streamed mesh, placed once at the top level at
  # x = id (engine units), which tells its scatters apart from earlier ones.
  def placed(id)
    define(id)
    ExtInstance.add(id + 1, id, -1, translation(id, 0, 0), nil, false)
    top_level(id + 1)
  end

  # The geometry nodes placed at x = one of `ids`, in input order: a
  # proxy's node, or the mesh behind a material map.
  def placed_geometry(*ids)
    group_inputs.compact.map do |scatter|
      xs = VorluxProbe.attribute(scatter, 170).map { |m| translation_of(m)[0].round }
      next unless ids.empty? || (xs & ids).any?
      geometry = VorluxProbe.input(scatter, 59)
      geometry = VorluxProbe.input(geometry, 59) if geometry && VorluxProbe.describe(geometry)['type'] == 2
      geometry
    end.compact
  end

  def vertices(node)
    VorluxProbe.attribute(node, 190)
  end

  def test_each_file_kind_replaces_the_mesh_where_it_is_placed
    [[SQUARE_OBJ, 'square.obj'], [SQUARE_VXS, 'square.obj'], [SQUARE_VXPK, 'square.obj']]
      .each_with_index do |(path, file), k|
      id = 400 + 10 * k
      placed(id)
      assert VorluxExt.apply_geometry
      assert_equal ["mesh #{id}"], placed_geometry(id).map { |n| probe_name(n) }, path

      assert_equal true, ExtDefinition.set_proxy(id, path), path
      assert VorluxExt.apply_geometry
      geometry = placed_geometry(id)
      assert_equal 1, geometry.size, path
      assert_equal 4, vertices(geometry.first).size, "#{path}: the square's corners"
      assert File.basename(VorluxProbe.attribute(geometry.first, 34)) == file, path
      assert_nil mesh_node(id), "#{path}: the streamed mesh is gone"
      assert_equal false, ExtDefinition.set_proxy(id, path), "#{path}: already its proxy"
    end
  end

  def test_scene_file_materials_become_library_nodes_package_ones_do_not
    names = -> { VorluxProbe.nodes(17).map { |n| probe_name(n) }.sort }
    before = names.call
    placed(440)
    ExtDefinition.set_proxy(440, SQUARE_VXPK)
    assert_equal before, names.call, 'a package brings no materials'
    # A copy of its own, so that it is a new library set.
    FileUtils.cp([SQUARE_VXS, SQUARE_OBJ], @dir)
    placed(450)
    ExtDefinition.set_proxy(450, File.join(@dir, 'square.vxs'))
    with_scene = names.call
    assert_equal (before + %w[green red]).sort, with_scene
    # Imported again (the registry forgot it): the set's materials are
    # replaced, not piled up.
    VorluxExt.clear_proxies
    ExtDefinition.update_proxy(450)
    assert_equal with_scene, names.call
  end

  def test_bad_and_missing_files_keep_the_streamed_mesh
    File.write(File.join(@dir, 'broken.obj'), "this is no mesh\n\0\xff".b)
    File.write(File.join(@dir, 'broken.vxs'), '<vorluxScene format="1"><node id="1"')
    File.write(File.join(@dir, 'broken.vxpk'), 'PK but no zip')
    # Coordinates that are no finite number would reach the engine's mesh.
    File.write(File.join(@dir, 'infinite.obj'), "v 0 0 0\nv 1 0 0\nv 0 0 1e400\nf 1 2 3\n")
    File.write(File.join(@dir, 'nan.obj'), "v 0 0 0\nv nan 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n")
    Dir.mkdir(File.join(@dir, 'folder.obj'))
    paths = %w[broken.obj broken.vxs broken.vxpk folder.obj infinite.obj nan.obj missing.obj missing.vxs missing.vxpk
               model.fbx]
              .map { |name| File.join(@dir, name) }
    paths.each_with_index do |path, k|
      id = 500 + 10 * k
      placed(id)
      nodes = VorluxProbe.nodes(1).size
      assert_equal true, ExtDefinition.set_proxy(id, path), path
      assert_equal nodes, VorluxProbe.nodes(1).size, "#{path}: no node left behind"
      assert VorluxExt.apply_geometry
      assert_equal ["mesh #{id}"], placed_geometry(id).map { |n| probe_name(n) }, path
    end
  end

  def test_a_failed_file_is_tried_again
    path = File.join(@dir, 'late.obj')
    placed(600)
    ExtDefinition.set_proxy(600, path)
    refute_nil mesh_node(600)
    FileUtils.cp(SQUARE_OBJ, path)
    ExtDefinition.clear_proxy(600)
    assert_equal true, ExtDefinition.set_proxy(600, path)
    assert VorluxExt.apply_geometry
    assert_equal [path], placed_geometry(600).map { |n| VorluxProbe.attribute(n, 34) }
  end

  def test_definitions_share_a_path_and_clear_proxies_only_forgets
    placed(610)
    define(620)
    ExtInstance.add(621, 620, -1, translation(620, 0, 0), nil, false)
    top_level(611, 621)
    ExtDefinition.set_proxy(610, SQUARE_OBJ)
    ExtDefinition.set_proxy(620, SQUARE_OBJ)
    assert VorluxExt.apply_geometry
    shared = placed_geometry(610, 620).uniq
    assert_equal 1, shared.size, 'one node for one path'

    assert_equal true, VorluxExt.clear_proxies
    refute VorluxProbe.destroyed?(shared.first), 'the definitions still hold it'
    ExtDefinition.update_proxy(610)
    assert VorluxExt.apply_geometry
    nodes = placed_geometry(610, 620).uniq
    assert_equal 2, nodes.size, 'a fresh proxy for 610'
    assert_includes nodes, shared.first

    ExtDefinition.update_proxy(620)
    assert VorluxExt.apply_geometry
    assert VorluxProbe.destroyed?(shared.first), 'released by its last holder'
    assert_equal 1, placed_geometry(610, 620).uniq.size
  end

  def test_clear_proxies_arity
    assert_equal 0, VorluxExt.method(:clear_proxies).arity
    assert_raises(ArgumentError) { VorluxExt.clear_proxies(1) }
    assert_raises(ArgumentError) { ExtDefinition.set_proxy(610, "a\0b.obj") }
  end
end
