# A package written by VorluxExt.export_scene is sent on to other machines.
# A received model's material may name any file as its texture: the package
# carries only files that are what the scene uses them as, so nothing else of
# the user's leaves with it. (A file of its own: the materials it leaves in
# the engine would stand in the way of other tests' packages.)
require_relative 'support/render_scene_helpers'
require 'model_helpers'
require 'tmpdir'

class ExportPackageContentsTest < Minitest::Test
  include RenderScene
  include ModelHelpers

  CUBE = 511
  INSTANCE = 512
  PAINT = 20_511

  def setup
    @dir = Dir.mktmpdir('export-contents')
    ExtDefinition.add(CUBE, [], [])
    stream_mesh(CUBE, triangles(2))
    ExtInstance.add(INSTANCE, CUBE, PAINT, identity, nil, false)
    top_level(INSTANCE)
  end

  def teardown
    FileUtils.rm_rf(@dir)
  end

  # Files the engine's image nodes name.
  def texture_files
    VorluxProbe.nodes(34).map { |n| VorluxProbe.attribute(n, 34) }.compact.reject(&:empty?).uniq
  end

  def test_a_package_carries_no_file_that_only_claims_to_be_an_image
    secret = "-----BEGIN OPENSSH PRIVATE KEY-----\nnot for sharing\n"
    [['notes.txt', secret], ['key.png', secret], ['id_rsa', secret]].each do |name, bytes|
      victim = File.join(@dir, name)
      File.binwrite(victim, bytes)
      ExtMaterial.update([PAINT, 'Paint', [255, 255, 255], victim, 1, 1, 1.0, 1, -1, '', [], []])
      VorluxExt.apply_geometry
      package = File.join(@dir, "scene-#{File.basename(name, '.*')}.vxpk")
      result = nil
      errors = errors_during { result = VorluxExt.export_scene(package, nil) }
      if texture_files.include?(victim)
        assert_equal false, result, name
        assert(errors.any? { |e| e.include?("#{victim}, which is not an image file") }, "#{name}: #{errors.inspect}")
      end
      refute File.file?(package) && File.binread(package).include?('not for sharing'), "#{name}: carried off"
    end
  end

  def test_a_real_image_still_goes_into_the_package
    image = File.join(@dir, 'paint.png')
    File.binwrite(image, "\x89PNG\r\n\x1a\n".b + 'x' * 64)
    ExtMaterial.update([PAINT, 'Paint', [255, 255, 255], image, 1, 1, 1.0, 1, -1, '', [], []])
    VorluxExt.apply_geometry
    package = File.join(@dir, 'scene.vxpk')
    assert_equal true, VorluxExt.export_scene(package, nil)
    assert File.file?(package)
  end
end
