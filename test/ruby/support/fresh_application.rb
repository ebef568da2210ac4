# What the incremental application's property tests share: the model applied
# once in a fresh process (its own HOME; support/fresh_apply.rb), the seeds
# they run, and the scene in the form the fresh process reports it.
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'

module FreshApplication
  # The seeds a test runs: `default`, or those an environment variable names
  # as a comma-separated list or as "first-last".
  def self.seeds(text, default)
    return default if text.nil? || text.empty?
    return (Regexp.last_match(1).to_i..Regexp.last_match(2).to_i).to_a if text =~ /\A(\d+)-(\d+)\z/
    text.split(',').map { |s| Integer(s) }
  end

  # What a fresh process holds after building `model` and applying it once.
  def fresh(model)
    home = Dir.mktmpdir('vorlux-fresh', VorluxTest.home)
    support = File.dirname(__FILE__)
    out, err, status = Open3.capture3({ 'HOME' => home }, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'),
                                      '-I', support, File.join(support, 'fresh_apply.rb'),
                                      stdin_data: JSON.generate(model))
    assert status.success?, "fresh process failed: #{err}"
    JSON.parse(out)
  end

  # `value` as it comes back from JSON, to compare with a fresh process's.
  def json(value)
    JSON.parse(JSON.generate(value))
  end
end
