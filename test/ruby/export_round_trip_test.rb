# The exported scene opens on another machine: a package made in one process
# (the main job's model with host materials, a texture file, an OBJ proxy
# and a scene-file proxy, on the second of two pages) opens in a fresh
# process with another HOME after the texture and proxy files are gone, and
# holds the same scene; the standalone renderer gives the first process's
# picture byte for byte. Scene text does the same while the files exist.
require 'test_helper'
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'

class ExportRoundTripTest < Minitest::Test
  SUPPORT = File.expand_path('support', __dir__)
  CHILD = File.join(SUPPORT, 'export_round_trip_child.rb')

  def self.first_run
    @first_run ||= begin
      dir = Dir.mktmpdir('export-round-trip')
      ObjectSpace.define_finalizer(self, proc { FileUtils.rm_rf(dir) })
      [dir, run_child(dir, 'first', dir)]
    end
  end

  def self.bundle
    ENV.fetch('VORLUX_BUNDLE_DIR')
  end

  # A process of its own, with a HOME and a TMPDIR of its own under `dir`.
  def self.run_child(dir, *args)
    home = Dir.mktmpdir('home', dir)
    env = { 'HOME' => home, 'TMPDIR' => home }
    Open3.capture3(env, RbConfig.ruby, '-I', bundle, '-I', SUPPORT, CHILD, *args)
  end

  def setup
    skip 'assimp-testmodels is not installed' unless File.file?('/usr/share/assimp/models/OBJ/cube_usemtl.obj')
    @dir, (out, err, status) = self.class.first_run
    assert status.success?, "first process failed:\n#{out}\n#{err}"
    @results = JSON.parse(File.read(File.join(@dir, 'results.json')))
  end

  def render(scene, picture)
    Open3.capture3(File.join(self.class.bundle, 'vorlux-render'), scene, '-o', picture)
  end

  def assert_same_scene_and_picture(file)
    scene = File.join(@dir, file)
    assert_equal true, @results[file], "export_scene(#{file})"
    assert_equal true, @results['render_png'], @results['picture_error']
    # The scene marks the page the engine renders (the second of two).
    assert_match(/<vorluxScene [^>]*renderTarget="\d+"/, File.read(scene)) if file.end_with?('.vxs')

    dump = File.join(@dir, "#{file}.json")
    out, err, status = self.class.run_child(@dir, 'second', scene, dump)
    assert status.success?, "second process failed:\n#{out}\n#{err}"
    first = JSON.parse(File.read(File.join(@dir, 'first.json')))
    second = JSON.parse(File.read(dump))
    assert first == second, "#{file}: the scene the engine holds after opening it differs at " \
                            "#{first_difference(first, second).inspect}"

    picture = File.join(@dir, "#{file}.png")
    out, err, status = render(scene, picture)
    assert status.success?, "vorlux-render #{file}:\n#{out}\n#{err}"
    expected = File.binread(File.join(@dir, 'first.png'))
    assert_equal [320, 190], expected[16, 8].unpack('NN'), 'the second page is the one rendered'
    assert expected == File.binread(picture), "#{file}: vorlux-render gives the first process's picture"
  end

  # Where two dumps first differ: the keys and indices down to it, and the
  # two values there.
  def first_difference(a, b, at = [])
    return nil if a == b
    if a.is_a?(Hash) && b.is_a?(Hash) && a.keys == b.keys
      a.each_key { |k| d = first_difference(a[k], b[k], at + [k]) and return d }
    elsif a.is_a?(Array) && b.is_a?(Array) && a.size == b.size
      a.each_index { |i| d = first_difference(a[i], b[i], at + [i]) and return d }
    end
    [at, a.to_s[0, 200], b.to_s[0, 200]]
  end

  # Scene text names the files where they are: it opens while they exist.
  # Then they go, and the package, which carries them, still opens.
  def test_scene_text_then_package_without_the_files
    assert_same_scene_and_picture('scene.vxs')
    texture = @results['texture']
    assert File.file?(texture)
    FileUtils.rm_rf(File.dirname(texture))
    assert_same_scene_and_picture('scene.vxpk')
  end
end
