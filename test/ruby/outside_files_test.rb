# Files named from outside the plug-in (a definition's proxy, the files a
# scene or an OBJ names, a page's scene text) that are named pipes or
# devices fail like missing files, at once; a package's extracted files go
# when its proxy goes.
require 'test_helper'
require 'model_helpers'
require 'blocking_files'
require 'tmpdir'

VorluxTest.load_plugin
VorluxTest.load_probe

class OutsideFilesTest < Minitest::Test
  include ModelHelpers

  DATA = File.expand_path('../data/proxies', __dir__)

  def setup
    @dir = Dir.mktmpdir('outside')
    @old_tmp = ENV['TMPDIR']
    ENV['TMPDIR'] = @dir  # where the engine extracts packages
    @blocking = []
  end

  def teardown
    @blocking.each(&:close)
    top_level
    VorluxExt.clear_proxies
    ENV['TMPDIR'] = @old_tmp
    FileUtils.rm_rf(@dir)
  end

  def blocking(ext)
    files = BlockingFiles.new(@dir, ext)
    @blocking << files
    files
  end

  def placed(id)
    define(id)
    ExtInstance.add(id + 1, id, -1, translation(id, 0, 0), nil, false)
    top_level(id + 1)
  end

  def package_folders
    Dir.glob(File.join(@dir, 'vorlux-package-*'))
  end

  # A copy of the scene-file fixture whose mesh reads `obj`.
  def scene_naming(obj)
    path = File.join(@dir, "names_#{File.basename(obj)}.vxs")
    File.write(path, File.read(File.join(DATA, 'square.vxs')).sub('>square.obj<', ">#{obj}<"))
    path
  end

  def test_pipes_and_devices_as_proxies_keep_the_streamed_mesh
    %w[.obj .vxs .vxpk].each_with_index do |ext, k|
      files = blocking(ext)
      [files.pipe, files.zero].each_with_index do |path, j|
        id = 700 + 20 * k + 2 * j
        placed(id)
        nodes = VorluxProbe.nodes(1).size
        assert_equal true, ExtDefinition.set_proxy(id, path), path
        assert_equal nodes, VorluxProbe.nodes(1).size, "#{path}: no node left behind"
        refute_nil mesh_node(id), "#{path}: the streamed mesh stays"
      end
      refute files.released?, "#{ext}: a reader blocked on the pipe"
    end
  end

  # Through a scene file: its mesh names a pipe or a device, read as a
  # missing file would be (an empty mesh), at once.
  def test_files_a_scene_or_an_obj_names_are_read_safely
    objs = blocking('.obj')
    missing = File.join(@dir, 'missing.obj')
    results = [objs.pipe, objs.zero, missing].each_with_index.map do |obj, k|
      id = 800 + 2 * k
      placed(id)
      assert_equal true, ExtDefinition.set_proxy(id, scene_naming(obj))
      node = VorluxProbe.nodes(1).find { |n| VorluxProbe.attribute(n, 34) == obj }
      refute_nil node, obj
      VorluxProbe.attribute(node, 190)
    end
    assert_equal [[], [], []], results, 'as a missing file'

    # An OBJ whose material library is a pipe or a device: its geometry
    # loads, its faces take the default slot, as with a missing library.
    mtls = blocking('.mtl')
    square = File.read(File.join(DATA, 'square.obj'))
    %w[pipe.mtl zero.mtl none.mtl].each_with_index do |library, k|
      id = 820 + 2 * k
      obj = File.join(@dir, "lib_#{library}.obj")
      File.write(obj, "mtllib #{library}\nusemtl red\n#{square}")
      placed(id)
      assert_equal true, ExtDefinition.set_proxy(id, obj)
      node = VorluxProbe.nodes(1).find { |n| VorluxProbe.attribute(n, 34) == obj }
      refute_nil node, library
      assert_equal 4, VorluxProbe.attribute(node, 190).size, library
      assert_equal ['default'], VorluxProbe.attribute(node, 63), library
    end
    refute objs.released? || mtls.released?, 'a reader blocked on a pipe'
  end

  # Page XML comes from the model: a mesh in it naming a pipe or a device
  # must not hang the page change.
  def test_page_text_naming_a_pipe_or_a_device_changes_pages_at_once
    objs = blocking('.obj')
    xml = VorluxExt.get_render_target_xml('Default View')
    [objs.pipe, objs.zero].each_with_index do |obj, k|
      mesh = %(<node id="9999" type="1" name="from the page"><attr id="34" type="11">#{obj}</attr></node>)
      text = xml.sub('</vorluxScene>', "#{mesh}</vorluxScene>")
      assert_equal true, VorluxExt.set_render_target_xml("Page #{k}", text)
      assert_equal 1, VorluxProbe.nodes(56).count { |n| probe_name(n) == "Page #{k}" }
    end
    refute objs.released?, 'a reader blocked on the pipe'
    VorluxExt.set_render_target_xml('Default View', xml)
  end

  def test_a_package_folder_goes_with_its_proxy
    package = File.join(@dir, 'square.vxpk')
    FileUtils.cp(File.join(DATA, 'square.vxpk'), package)
    placed(900)
    assert_equal true, ExtDefinition.set_proxy(900, package)
    folders = package_folders
    assert_equal 1, folders.size
    assert File.exist?(File.join(folders.first, 'files')), 'the mesh file the scene names'

    # Forgotten by the registry, still held by the definition: kept.
    VorluxExt.clear_proxies
    assert_equal folders, package_folders
    # Reloads replace the folder, never pile folders up.
    5.times do
      VorluxExt.clear_proxies
      ExtDefinition.update_proxy(900)
      assert_equal 1, package_folders.size
    end
    refute_equal folders, package_folders
    # The last holder lets go.
    VorluxExt.clear_proxies
    ExtDefinition.clear_proxy(900)
    assert_empty package_folders
    # Two definitions share one proxy, one folder; a scene reset drops it.
    placed(910)
    placed(920)
    ExtDefinition.set_proxy(910, package)
    ExtDefinition.set_proxy(920, package)
    assert_equal 1, package_folders.size
    ExtDefinition.clear_proxy(910)
    ExtDefinition.clear_proxy(920)
    VorluxExt.clear_proxies
    assert_empty package_folders
  end
end
