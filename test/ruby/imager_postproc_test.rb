# The imager and post-processing parts of the scene settings: node records
# from the front end applied in place to the render target's imager (pin 78)
# and post-processing node (pin 136), and records that must be skipped.
require_relative 'support/setters_helpers'

class ImagerPostprocTest < Minitest::Test
  include SettersHelpers

  # Member of the scene settings => render-target pin, node type, and a float,
  # a bool and an enumeration pin of that node by name and id.
  SETTERS = {
    'imager' => [IMAGER, 15, ['exposure', 415], ['dithering', 420], ['response', 419]],
    'postproc' => [POSTPROC, 61, ['bloomPower', 422], ['enabled', 421], ['glareRayCount', 424]],
  }.freeze

  # A value pin's entry: the pin-owned value node with its "value" attribute.
  def float_entry(pin_name, value)
    { 'type' => 31, 'pin_owned' => true, 'info' => { 'name' => pin_name },
      'params' => [{ 'type' => 8, 'name' => 'value', 'value' => { 'x' => value, 'y' => value, 'z' => value } }] }
  end

  def bool_entry(pin_name, value)
    { 'type' => 11, 'pin_owned' => true, 'info' => { 'name' => pin_name },
      'params' => [{ 'type' => 1, 'name' => 'value', 'value' => value }] }
  end

  def int_entry(pin_name, value)
    { 'type' => 9, 'pin_owned' => true, 'info' => { 'name' => pin_name },
      'params' => [{ 'type' => 4, 'name' => 'value', 'value' => { 'x' => value, 'y' => 0, 'z' => 0 } }] }
  end

  def name_of(node)
    P.describe(node)['name']
  end

  def test_a_record_of_the_nodes_type_updates_it_in_place
    SETTERS.each do |member, (pin_id, type, (float_name, float_pin), (bool_name, bool_pin), (int_name, int_pin))|
      node = input(pin_id)
      assert_equal type, type_of(node), member
      record = { 'type' => type, 'name' => "My #{member}",
                 'nodes' => [float_entry(float_name, 2.5), bool_entry(bool_name, true), int_entry(int_name, 2)] }
      VorluxExt.set_scene_params(settings(member => record))
      assert_equal node, input(pin_id), member
      assert_equal "My #{member}", name_of(node)
      assert_in_delta 2.5, pin(node, float_pin), 1e-6, member
      assert_equal true, pin(node, bool_pin), member
      assert_equal 2, pin(node, int_pin), member
    end
  end

  def test_records_of_another_type_and_missing_records_change_nothing
    SETTERS.each do |member, (pin_id, type, (float_name, float_pin), _bool, _int)|
      node = input(pin_id)
      VorluxExt.set_scene_params(settings(member => { 'type' => type, 'nodes' => [float_entry(float_name, 3.0)] }))
      [{ 'type' => 33, 'name' => 'Other', 'nodes' => [float_entry(float_name, 9.0)] },
       { 'name' => 'No type', 'nodes' => [float_entry(float_name, 9.0)] },
       nil].each do |record|
        document = record ? settings(member => record) : '{}'
        errors = error_messages_during { VorluxExt.set_scene_params(document) }
        assert_equal [], errors, record.inspect
        assert_equal node, input(pin_id), record.inspect
        assert_in_delta 3.0, pin(node, float_pin), 1e-6, "#{member}: #{record.inspect}"
        refute_equal 'Other', name_of(node)
      end
    end
  end

  # A bad top record skips the document with an ERROR line naming it; a bad
  # part below it is skipped with a line naming its place, and the good parts
  # beside it still apply.
  def test_records_with_values_of_the_wrong_kind_skip_only_the_bad_part
    SETTERS.each do |member, (pin_id, type, (float_name, float_pin), (bool_name, bool_pin), _int)|
      node = input(pin_id)
      skipped = "Skipped #{member} document: "
      cases = [
        # [record, ERROR line start, the good float entry applied]
        # A bad top record is the whole document, and its line names it.
        [{ 'type' => type.to_s, 'nodes' => [float_entry(float_name, 4.0)] }, "#{skipped}\"type\"", false],
        [{ 'type' => 1e10, 'nodes' => [float_entry(float_name, 4.0)] }, "#{skipped}\"type\"", false],
        [{ 'type' => type, 'params' => 'none', 'nodes' => [float_entry(float_name, 4.0)] },
         "#{skipped}\"params\"", false],
        [{ 'type' => type, 'nodes' => { 'a' => float_entry(float_name, 4.0) } }, "#{skipped}\"nodes\"", false],
        [[type], "#{skipped}the record is not an object", false],
        # Bad parts below the top are skipped where they stand, named by place.
        [{ 'type' => type, 'nodes' => [float_entry(float_name, 4.0), 17] }, 'Skipped pin entry', true],
        [{ 'type' => type, 'nodes' => [float_entry(float_name, 4.0), bool_entry(bool_name, 'yes')] },
         'Skipped attribute record "value"', true],
        [{ 'type' => type, 'nodes' => [float_entry(float_name, 4.0), bool_entry(bool_name, true).merge('type' => '11')] },
         "Skipped node record \"\" on pin \"#{bool_name}\"", true],
        [{ 'type' => type, 'nodes' => [float_entry(float_name, 4.0).merge('info' => { 'name' => [float_name] })] },
         'Skipped pin entry', false],
        [{ 'type' => type, 'nodes' => [float_entry(float_name, 4.0).tap { |e| e['params'][0]['value']['y'] = '4' }] },
         'Skipped attribute record "value"', false],
      ]
      cases.each do |record, error, applied|
        VorluxExt.set_scene_params(settings(member => { 'type' => type, 'nodes' => [float_entry(float_name, 1.0),
                                                                                    bool_entry(bool_name, false)] }))
        errors = error_messages_during do
          assert_equal true, VorluxExt.set_scene_params(settings(member => record,
                                                                 'kernel' => { 'kernelType' => 1 }))
        end
        assert_equal 1, errors.size, "#{member} #{record.inspect}: #{errors.inspect}"
        assert errors[0].start_with?(error), errors[0]
        assert_equal node, input(pin_id), record.inspect
        assert_in_delta applied ? 4.0 : 1.0, pin(node, float_pin), 1e-6, "#{member}: #{record.inspect}"
        assert_equal false, pin(node, bool_pin), "#{member}: #{record.inspect}"
        assert_equal 25, type_of(kernel), 'the other settings still apply'
      end
    end
  end
end
