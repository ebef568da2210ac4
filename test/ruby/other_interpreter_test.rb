# A bundle runs only in the Ruby it was built for: SketchUp's 2.2 and the
# system Ruby lay out values differently, so the bundle and the probe,
# required from another interpreter (VORLUX_OTHER_RUBY, of another minor
# version), refuse at require with a LoadError that names both versions,
# start nothing, and leave that interpreter running. Registered only in a
# build that knows a second interpreter (scripts/ruby22 sets one both ways).
require 'test_helper'
require 'open3'
require 'tmpdir'

class OtherInterpreterTest < Minitest::Test
  OTHER = ENV.fetch('VORLUX_OTHER_RUBY')
  BUNDLE = ENV.fetch('VORLUX_BUNDLE_DIR')
  FEATURES = %w[vorluxsu16 vorluxsu17 vorluxsu18 vorlux_probe].freeze

  # Requires `feature` twice in the other interpreter, then shows that it
  # still runs Ruby (and its collector): a refusal is an ordinary exception.
  SCRIPT = <<-'RUBY'.freeze
    2.times do
      begin
        require ARGV[0]
        puts 'loaded'
      rescue LoadError => e
        puts "LoadError: #{e.message}"
      end
    end
    GC.start
    puts "features: #{$LOADED_FEATURES.grep(/#{ARGV[0]}/).size}"
    puts "still running: #{[1, 2, 3].inject(:+)}"
  RUBY

  def other_version
    @other_version ||= Open3.capture2(OTHER, '-e', 'print RUBY_VERSION').first
  end

  def test_the_other_interpreter_is_another_minor_version
    refute_equal RUBY_VERSION.split('.').first(2), other_version.split('.').first(2)
  end

  def test_each_entry_refuses_the_other_interpreter_by_name
    FEATURES.each do |feature|
      Dir.mktmpdir('vorlux-other-') do |home|
        out, err, status = Open3.capture3({ 'HOME' => home }, OTHER, '-I', BUNDLE, '-e', SCRIPT, feature)
        refute status.signaled?, "#{feature}: #{status.inspect}\n#{err}"
        assert status.success?, "#{feature}: #{status.inspect}\n#{err}"
        message = "LoadError: #{feature} was built for Ruby #{RUBY_VERSION} and cannot run in Ruby #{other_version}"
        assert_equal [message, message, 'features: 0', 'still running: 6'],
                     out.lines.map(&:chomp).map { |l| l.sub(/; build it against this Ruby\z/, '') }, feature
        assert_equal [], Dir.glob(File.join(home, '**', '*')), "#{feature}: nothing written"
      end
    end
  end

  def test_the_interpreter_it_was_built_for_loads_it
    VorluxTest.load_plugin
    VorluxTest.load_probe
    assert defined?(ExtStream)
    assert defined?(VorluxProbe)
  end
end
