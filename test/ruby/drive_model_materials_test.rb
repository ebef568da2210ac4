# The main job's material pass (examples/model/materials.rb) on a small real
# OBJ file: every painted material reaches the engine window's sandbox with
# a link node, leaves as text (the textured one with its file), and the
# scene material gets a preview file.
require 'test_helper'
require 'open3'
require 'rbconfig'
require 'tmpdir'

class DriveModelMaterialsTest < Minitest::Test
  DRIVER = File.expand_path('../../examples/drive_model.rb', __dir__)
  BOX = '/usr/share/assimp/models/OBJ/box.obj'
  TEXTURE = '/usr/share/assimp/models/OBJ/drkwood2.jpg'

  def value(section, label)
    line = section.lines.find { |l| l.strip.start_with?(label) }
    refute_nil line, "no line #{label.inspect} in:\n#{section}"
    line.split(/\s{2,}/).last.strip
  end

  def test_the_material_pass_of_the_box_model
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX) && File.exist?(TEXTURE)
    # The driver's pictures and package go to a folder of the test's own.
    out, err, status = Dir.mktmpdir('vorlux-pictures-') do |pictures|
      Open3.capture3({ 'VORLUX_PICTURE_DIR' => pictures }, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'),
                     DRIVER, BOX)
    end
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    sandbox = out[/Materials in the engine window's sandbox.*?(?=Serialised)/m]
    refute_nil sandbox, out
    assert_includes sandbox, '(Vorlux Sandbox)'
    # The picture pass painted the parts and the ground before: their two
    # materials are in the sandbox beside the material pass's four.
    assert_equal '6', value(sandbox, 'material trees')
    assert_equal ['Bone', 'Chitin', 'Dark wood', 'Red lacquer', 'ground', 'part colour 1'],
                 sandbox.lines.map(&:strip).select { |l| ['Bone', 'Chitin', 'Dark wood', 'Red lacquer', 'ground', 'part colour 1'].include?(l) }.sort
    assert_equal '6', value(sandbox, 'link nodes')
    assert_equal '0', value(sandbox, 'materials left in the root graph')

    serialised = out[/Serialised materials.*?(?=Preview files)/m]
    assert_match(/Dark wood\s+\d+ bytes of text, 1 file \(#{File.size(TEXTURE)} bytes\)/, serialised)
    %w[Chitin Bone].each { |name| assert_match(/#{name}\s+\d+ bytes of text, 0 files/, serialised) }

    previews = out[/Preview files written:.*?(?=Phase timings)/m]
    assert_match(/Red lacquer\s+Red_lacquer_\d+\.png/, previews)
    assert_match(/Red_lacquer_\d+\.png\s+\d+ bytes/, previews)
    ['show_window (sandbox)', 'ExtMaterials.serialize_material', 'ExtMaterials.get_material_preview'].each do |phase|
      assert_match(/#{Regexp.escape(phase)}\s+\d+\.\d+ ms/, out)
    end
  end
end
