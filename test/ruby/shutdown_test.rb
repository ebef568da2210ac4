# Shutdown: the ordered steps, their debug-log lines, and a second call.
require_relative 'support/test_helper'

VorluxTest.load_plugin('vorluxsu18')

class ShutdownTest < Minitest::Test
  include VorluxTest

  def test_shutdown_runs_once_and_reports_its_last_steps
    assert_equal true, VorluxExt.shutdown
    last = debug_messages.last(3)
    assert_equal ['Stopping server loop...', 'Stopping Vorlux SDK...', 'Shutdown complete'], last
    debug_log_lines.last(3).each do |line|
      assert_match(/\AP[0-9a-f]{8,} T[0-9a-f]{16,} \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S/, line)
    end
    log = main_log_text
    %w[SketchupManager MaterialManager VorluxManager].each do |name|
      assert_includes log, "#{name} Destroyed"
    end
    # The order of the managers' clean-up is fixed.
    assert_operator log.index('SketchupManager Destroyed'), :<, log.index('MaterialManager Destroyed')
    assert_operator log.index('MaterialManager Destroyed'), :<, log.index('VorluxManager Destroyed')

    lines = debug_log_lines.size
    assert_equal true, VorluxExt.shutdown, 'a second shutdown returns'
    assert_equal lines, debug_log_lines.size, 'and repeats nothing'
    assert_equal true, VorluxExt.debug('after shutdown'), 'the debug log still works'
    assert_equal 'after shutdown', debug_messages.last
  end
end
