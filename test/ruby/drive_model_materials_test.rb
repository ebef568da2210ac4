# The main job's material pass (examples/model/materials.rb) on a small real
# OBJ file: every painted material reaches the engine window's sandbox with
# a link node, leaves as text (the textured one with its file), and the
# scene material gets a preview file.
require 'test_helper'
require 'open3'
require 'rbconfig'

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
    # The pictures go to a folder of the test's own, never the build's.
    pictures = File.join(VorluxTest.home, 'pictures')
    out, err, status = Open3.capture3({ 'VORLUX_PICTURE_DIR' => pictures }, RbConfig.ruby, '-I',
                                      ENV.fetch('VORLUX_BUNDLE_DIR'), DRIVER, BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    sandbox = out[/Materials in the engine window's sandbox.*?(?=Serialised)/m]
    refute_nil sandbox, out
    assert_includes sandbox, '(Vorlux Sandbox)'
    # The picture pass painted the parts and the ground before: their two
    # materials are in the sandbox beside the material pass's five.
    names = ['Bone', 'Chitin', 'Dark wood', 'Red lacquer', 'Walnut', 'ground', 'part colour 1']
    assert_equal '7', value(sandbox, 'material trees')
    assert_equal names, sandbox.lines.map(&:strip).select { |l| names.include?(l) }.sort
    assert_equal '7', value(sandbox, 'link nodes')
    assert_equal '0', value(sandbox, 'materials left in the root graph')

    serialised = out[/Serialised materials.*?(?=Material previews)/m]
    size = File.size(TEXTURE).to_s.reverse.scan(/\d{1,3}/).join(',').reverse
    assert_match(/Dark wood\s+[\d,]+ bytes of text, 1 file \(#{size} bytes\)/, serialised)
    %w[Chitin Bone].each { |name| assert_match(/#{name}\s+[\d,]+ bytes of text, 0 files/, serialised) }

    previews = out[/Material previews:.*?(?=Phase timings)/m]
    assert_match(/Red lacquer\s+Red_lacquer_\d+\.png/, previews)
    assert_match(/Walnut\s+Walnut_\d+\.png/, previews)
    # The copies kept, in name order on every interpreter (Dir.glob sorts
    # its names only from Ruby 3.0 on).
    kept = out[/^Material previews \(.*\z/m].to_s.lines.drop(1).map { |l| l.split.first }
    assert_equal %w[box-preview-Red_lacquer.png box-preview-Walnut.png], kept
    assert_equal [], Dir.glob(File.join(pictures, '*')).reject { |f| File.basename(f).start_with?('box') },
                 'only the pictures of the model, named after it'
    ['show_window (sandbox)', 'ExtMaterials.serialize_material', 'ExtMaterials.get_material_preview'].each do |phase|
      assert_match(/#{Regexp.escape(phase)}\s+\d+\.\d+ ms/, out)
    end
  end
end
