# Start-up and the application's own methods, as the front end sees them.
require_relative 'support/test_helper'

VorluxTest.load_plugin('vorluxsu16')

class LifecycleTest < Minitest::Test
  include VorluxTest

  LINE_PREFIX = /\AP[0-9a-f]{8,} T[0-9a-f]{16,} \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} /

  def test_start_up_registers_the_application_and_builds_the_folder_tree
    assert defined?(VorluxExt), 'VorluxExt is registered once require returns'
    %w[debug log shutdown].each { |m| assert_respond_to VorluxExt, m }
    sketchup = File.join(plugin_root, 'SketchUp')
    [plugin_root, sketchup, File.join(sketchup, 'temp'), logs_folder,
     File.join(sketchup, 'temp', 'previews'), File.join(sketchup, 'temp', 'textures')].each do |folder|
      assert File.directory?(folder), "#{folder} exists"
    end
    log = main_log_text
    ['Init AppManager...', 'Vorlux dependencies successfully loaded.', 'Ruby extension init...',
     'Ruby extension init complete', 'Creating VorluxManager...', 'VorluxManager Created',
     'Creating SketchupManager...', 'SketchupManager Created', 'Creating MaterialManager...',
     'MaterialManager Created', 'ApplicationManager Init Complete'].each do |line|
      assert_includes log, line
    end
  end

  def test_debug_appends_one_prefixed_line
    text = "debug line #{rand(1_000_000)} with  spaces"
    assert_equal true, VorluxExt.debug(text)
    last = debug_log_lines.last
    assert_match LINE_PREFIX, last
    assert last.end_with?(" #{text}"), last
    assert_equal "P#{format('%08x', Process.pid)}", last.split(' ').first
  end

  def test_log_is_gated_by_verbosity
    shown = "shown #{rand(1_000_000)}"
    hidden = "hidden #{rand(1_000_000)}"
    assert_equal true, VorluxExt.log(shown, -1)
    assert_equal true, VorluxExt.log(hidden, 0)
    assert_equal true, VorluxExt.log(Object.new, 0), 'a filtered message is not looked at'
    assert_equal true, VorluxExt.log(hidden, 2.9)
    log = main_log_text
    assert_includes log, "Ruby: #{shown}"
    refute_includes log, hidden
  end

  def test_argument_errors_are_the_interpreters
    cases = [
      [-> { VorluxExt.debug(42) }, TypeError],
      [-> { VorluxExt.debug(nil) }, TypeError],
      [-> { VorluxExt.debug("a\0b") }, ArgumentError],
      [-> { VorluxExt.log('x', 'high') }, TypeError],
      [-> { VorluxExt.log('x', nil) }, TypeError],
      [-> { VorluxExt.log('x', 2**40) }, RangeError],
      [-> { VorluxExt.log(42, -1) }, TypeError],
      [-> { VorluxExt.debug }, ArgumentError],
    ]
    cases.each do |call, error|
      assert_raises(error) { call.call }
    end
  end

  def test_second_entry_call_leaves_the_running_instance_alone
    before = main_log_text.scan('Init AppManager...').size
    require 'vorluxsu17'
    log = main_log_text
    assert_equal before + 1, log.scan('Init AppManager...').size
    assert_includes log, 'Failed to initialize application. Exiting.'
    assert_equal true, VorluxExt.debug('still running')
    assert_equal 'still running', debug_messages.last
  end
end
