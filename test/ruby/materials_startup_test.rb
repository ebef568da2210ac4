# The material manager at start-up and at the host's exit, as the front end
# sees it: the ExtMaterials class, the managers' log lines, and a clean exit.
require_relative 'support/test_helper'
require 'open3'
require 'rbconfig'

VorluxTest.load_plugin('vorluxsu16')

class MaterialsStartupTest < Minitest::Test
  include VorluxTest

  def test_ext_materials_is_a_plain_class
    assert_kind_of Class, ExtMaterials
    assert_equal Object, ExtMaterials.superclass
  end

  def test_start_up_creates_the_companions_inside_the_managers_lines
    log = main_log_text
    lines = ['Creating MaterialManager...', 'Creating VxsMaterialLoader...', 'VxsMaterialLoader Created',
             'Creating SceneEditor...', 'SceneEditor Created', 'MaterialManager Created']
    positions = lines.map { |line| log.index(line) }
    lines.zip(positions).each { |line, at| refute_nil at, "#{line} is logged" }
    assert_equal positions.sort, positions, 'in this order'
    assert_equal 1, log.scan('Creating SceneEditor...').size
  end

  # A second process: start, shut down and exit as the host does. The
  # companions outlive the logging library and must neither crash the exit
  # nor write to the host's stderr.
  def test_host_exit_after_shutdown_is_clean
    script = "require 'vorluxsu17'; VorluxExt.shutdown; puts 'done'"
    env = { 'HOME' => File.join(home, 'second-host') }
    FileUtils.mkdir_p(env['HOME'])
    out, err, status = Open3.capture3(env, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'), '-e', script)
    assert status.success?, "exit status #{status.inspect}, stderr: #{err}"
    assert_equal "done\n", out
    refute_includes err, 'Destroyed'
    log = Dir.glob(File.join(env['HOME'], 'Documents/Vorlux/SketchUp/logs/VorluxSketchup*')).sort
             .reject { |f| File.symlink?(f) }.map { |f| File.read(f) }.join
    assert_includes log, 'MaterialManager Destroyed'
  end
end
