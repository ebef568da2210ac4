# Shared set-up of the Ruby suites: minitest, the plug-in bundle loaded as the
# front end loads it, the engine probe, and readers for the plug-in's logs.
#
# Each test file runs in its own process with HOME pointed at a fresh folder
# (scripts/run-ruby-test), so the plug-in starts once per file.
require 'minitest/autorun'
require 'fileutils'

module VorluxTest
  module_function

  def home
    ENV.fetch('HOME')
  end

  def plugin_root
    File.join(home, 'Documents', 'Vorlux')
  end

  def logs_folder
    File.join(plugin_root, 'SketchUp', 'logs')
  end

  def debug_log_path
    File.join(logs_folder, 'debug-log.txt')
  end

  # Lines of the debug log, each without its line feed.
  def debug_log_lines
    return [] unless File.exist?(debug_log_path)
    File.read(debug_log_path, mode: 'rb').lines.map(&:chomp)
  end

  # Message texts of the debug log: the line minus its pid, thread and
  # timestamp fields.
  def debug_messages
    debug_log_lines.map { |line| line.split(' ', 5)[4] }
  end

  # All INFO log files the logging library wrote under the logs folder,
  # concatenated (the library adds date, time and pid to the base name).
  def main_log_text
    Dir.glob(File.join(logs_folder, 'VorluxSketchup*')).sort
       .reject { |f| File.symlink?(f) }
       .map { |f| File.read(f, mode: 'rb') }.join
  end

  # Loads the plug-in through one of its entry names, as the front end does.
  def load_plugin(name = 'vorluxsu16')
    require name
  end

  # Loads the engine probe, which links the same engine as the plug-in.
  def load_probe
    require 'vorlux_probe'
  end
end

require_relative 'fake_front_end'
require_relative 'dedent'
