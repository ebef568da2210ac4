# The README's layout promises that each Ruby method's code is found in one
# step: its table names, per Ruby class, the file that registers each
# method. This holds that table to the bundle as it loads (every method of
# every class it defines is listed once, in a file that registers it under
# that class) and holds the boundary rule that only those files and the
# boundary helpers include the interpreter's headers.
require_relative 'support/test_helper'

before = Object.constants
VorluxTest.load_plugin
LOADED_CLASSES = (Object.constants - before).sort.map { |c| Object.const_get(c) }
                                            .select { |c| c.is_a?(Module) }.freeze

class MethodLayoutTest < Minitest::Test
  ROOT = File.expand_path('../..', __dir__)
  PLUGIN = File.join(ROOT, 'src/plugin')

  # [class name, method name] => file, from the README's table.
  def listed
    text = File.read(File.join(ROOT, 'README.md'))
    section = text[/### Where each Ruby method lives\n(.*?)\n## /m, 1]
    refute_nil section, 'README has no table of Ruby methods'
    rows = section.lines.grep(/\A\| `/)
    rows.each_with_object({}) do |row, table|
      klass, methods, file = row.split('|')[1, 3].map(&:strip)
      klass = klass.delete('`')
      path = file[/`([^`]+)`/, 1]
      names = methods == 'all' ? [:all] : methods.scan(/`([^`]+)`/).flatten
      names.each do |name|
        key = [klass, name]
        refute table.key?(key), "#{klass}.#{name} is listed twice"
        table[key] = path
      end
    end
  end

  # The methods `path` registers on the class it defines as `klass`.
  def registered(path, klass)
    source = File.read(File.join(PLUGIN, path))
    assert_includes source, %(DefineClass("#{klass}")), "#{path} does not define #{klass}"
    source.scan(/DefineSingleton<&\w+>\(\w+, "([^"]+)"\)/).flatten
  end

  def test_every_method_is_listed_with_the_file_that_registers_it
    table = listed
    LOADED_CLASSES.each do |klass|
      klass.singleton_methods(false).sort.each do |name|
        path = table[[klass.name, name.to_s]] || table[[klass.name, :all]]
        refute_nil path, "#{klass}.#{name} is not in the README's table"
        assert_includes registered(path, klass.name), name.to_s, "#{klass}.#{name} is not registered in #{path}"
      end
    end
    listed_classes = table.keys.map(&:first).uniq.sort
    assert_equal LOADED_CLASSES.map(&:name).sort, listed_classes
  end

  # The faces (ext_*, vorlux_ext_*), the boundary helpers (utils/ruby_*) and
  # the entry functions are the only files that see the interpreter.
  def test_only_faces_and_the_boundary_include_the_interpreter
    sources = Dir[File.join(PLUGIN, '**/*.{cpp,h,mm}')]
    refute_empty sources
    offenders = sources.reject do |file|
      name = File.basename(file)
      name.start_with?('ext_', 'vorlux_ext_') || file.include?('/utils/ruby_') || name == 'main.cpp'
    end.select do |file|
      File.read(file) =~ %r{#include\s+[<"](ruby\.h|ruby/|utils/ruby_)}
    end
    assert_empty offenders.map { |f| f.sub("#{PLUGIN}/", '') }
  end
end
