# Every Ruby method of the plug-in, called with values of every kind in
# every position: the caller gets a result or one of the interpreter's
# argument errors, never a crash and never a native failure, and the
# plug-in keeps working afterwards.
require_relative 'support/test_helper'

VorluxTest.load_plugin
VorluxTest.load_probe

class BadInputSweepTest < Minitest::Test
  include VorluxTest

  CLASSES = %w[VorluxExt ExtStream ExtDefinition ExtInstance ExtEntity ExtMaterial ExtMaterials ExtUtils].freeze
  # Ending the plug-in is not bad input.
  SKIPPED = { 'VorluxExt' => %i[shutdown] }.freeze
  ARGUMENT_ERRORS = [TypeError, ArgumentError, RangeError, IndexError].freeze

  VALUES = [
    nil, true, false, 0, 1, -1, -2, 7, 2**31, -(2**31) - 1, 2**64, 1.5, -0.0, Float::NAN, Float::INFINITY,
    '', 'x', "a\0b", '{', '{}', '{"camera": {"type": "x"}}', '[1, 2]', 'null', :sym,
    [], [1, 2, 3], [nil, nil, nil], ['a', 'b', 'c'], Array.new(16, 1.0), Array.new(15, 1.0), [[1, 2, 3]],
    {}, { 'a' => 1 }, Object.new
  ].freeze

  def sweep_calls(klass, name, arity)
    count = arity < 0 ? 2 : arity
    return [[]] if count.zero?
    same = VALUES.map { |v| Array.new(count, v) }
    # Each value in each position, the others a plausible Integer.
    mixed = (0...count).flat_map { |pos| VALUES.map { |v| Array.new(count, 1).tap { |a| a[pos] = v } } }
    same + mixed
  end

  def test_no_method_fails_natively_on_any_argument
    failures = []
    calls = 0
    CLASSES.each do |class_name|
      next unless Object.const_defined?(class_name)
      klass = Object.const_get(class_name)
      (klass.singleton_methods(false) - SKIPPED.fetch(class_name, [])).sort.each do |name|
        arity = klass.method(name).arity
        sweep_calls(klass, name, arity).each do |args|
          calls += 1
          begin
            klass.public_send(name, *args)
          rescue *ARGUMENT_ERRORS
            # the interpreter's own answer to a wrong argument
          rescue StandardError => e
            failures << "#{class_name}.#{name}(#{args.map(&:inspect).join(', ')[0, 80]}): #{e.class}: #{e.message[0, 80]}"
          end
        end
      end
    end
    assert_operator calls, :>, 0
    assert_empty failures.uniq.first(20), "native failures out of #{calls} calls"
    assert_equal true, VorluxExt.debug('alive after the sweep')
  end
end
