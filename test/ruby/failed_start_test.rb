# A failed engine start: require returns normally and registers nothing.
require_relative 'support/test_helper'

VorluxTest.load_probe
VorluxProbe.fail_shared_start('no licence for this seat')
VorluxTest.load_plugin('vorluxsu16')

class FailedStartTest < Minitest::Test
  include VorluxTest

  def test_nothing_is_registered_and_the_failure_is_logged
    refute defined?(VorluxExt), 'no class of the plug-in is registered'
    refute defined?(ExtStream)
    log = main_log_text
    assert_includes log, 'Vorlux Shared Start: no licence for this seat'
    assert_includes log, 'Failed to initialize application. Exiting.'
    refute_includes log, 'Creating VorluxManager...'
  end
end
