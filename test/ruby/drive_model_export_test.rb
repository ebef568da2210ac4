# The main job ends by exporting its scene as a package beside its pictures
# and printing the command that renders it: that command, run as printed in
# another folder with another HOME, writes the picture.
require 'test_helper'
require 'open3'
require 'rbconfig'
require 'shellwords'
require 'tmpdir'

class DriveModelExportTest < Minitest::Test
  ROOT = File.expand_path('../..', __dir__)
  DRIVER = File.join(ROOT, 'examples', 'drive_model.rb')
  BOX = '/usr/share/assimp/models/OBJ/box.obj'

  def test_the_printed_command_renders_the_package
    skip "#{BOX} not installed (assimp-testmodels)" unless File.exist?(BOX)
    pictures = File.join(VorluxTest.home, 'pictures')
    out, err, status = Open3.capture3({ 'VORLUX_PICTURE_DIR' => pictures }, RbConfig.ruby, '-I',
                                      ENV.fetch('VORLUX_BUNDLE_DIR'), DRIVER, BOX)
    assert status.success?, "driver failed:\n#{out}\n#{err}"
    assert_includes out, "Scene package: #{File.join(pictures, 'box.vxpk')} ("
    lines = out.lines.map(&:strip)
    command = lines[lines.index { |l| l.start_with?('Render it on any machine') } + 1]
    Dir.mktmpdir('elsewhere') do |elsewhere|
      _, err, status = Open3.capture3({ 'HOME' => elsewhere }, *Shellwords.split(command), chdir: elsewhere)
      assert status.success?, "#{command}: #{err}"
      head = File.binread(File.join(elsewhere, 'box.png'), 24)
      assert_equal "\x89PNG".b, head[0, 4]
      assert_equal [1000, 600], head[16, 8].unpack('NN')
    end
  end
end
